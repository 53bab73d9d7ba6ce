#include "text/CharsetDecoder.h"

#include "common/SystemError.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>
#include <vector>

namespace korvani {
namespace {

struct ConverterDeleter {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterDeleter>;

// Pages labelled GB2312 are written with the wider code page 936; ICU's own
// "GB2312" table would turn its extra characters into garbage.
QByteArray icuNameFor(const QString& charset)
{
    if (charset.compare(QLatin1String("GB2312"), Qt::CaseInsensitive) == 0)
        return QByteArrayLiteral("GBK");
    return charset.toUtf8();
}

Converter openConverter(const QString& charset)
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = icuNameFor(charset);
    Converter converter(name.isEmpty() ? nullptr : ucnv_open(name.constData(), &status));
    if (!converter || U_FAILURE(status))
        throw SystemError(QStringLiteral("Unknown charset: %1").arg(charset));
    return converter;
}

bool isGbk(const QString& charset)
{
    return charset.compare(QLatin1String("GB2312"), Qt::CaseInsensitive) == 0 ||
           charset.compare(QLatin1String("GBK"), Qt::CaseInsensitive) == 0;
}

// What ICU makes of each two-byte sequence of code page 936, for the pairs
// it turns into one UTF-16 unit on their own; 0 marks a pair (unassigned,
// malformed) that is left to ICU itself. Looking pairs up here is several
// times faster than ICU's own loop, which decoded the large album at about
// 400 MB/s, longer than everything else of a load together.
class GbkPairs {
public:
    static constexpr int kFirstLead = 0x81, kLastLead = 0xFE;
    static constexpr int kFirstTrail = 0x40, kLastTrail = 0xFE;
    static constexpr int kTrails = kLastTrail - kFirstTrail + 1;

    GbkPairs()
    {
        UErrorCode status = U_ZERO_ERROR;
        Converter converter(ucnv_open("GBK", &status));
        if (!converter || U_FAILURE(status))
            return;
        // Bytes below 0x80 must be themselves, as the fast loop copies them.
        std::vector<char> ascii(0x80);
        for (int b = 0; b < 0x80; ++b)
            ascii[static_cast<size_t>(b)] = static_cast<char>(b);
        std::vector<UChar> asciiOut(0x100);
        const int32_t asciiLength = ucnv_toUChars(converter.get(), asciiOut.data(), static_cast<int32_t>(asciiOut.size()),
                                                  ascii.data(), 0x80, &status);
        if (U_FAILURE(status) || asciiLength != 0x80)
            return;
        for (int b = 0; b < 0x80; ++b) {
            if (asciiOut[static_cast<size_t>(b)] != b)
                return;
        }

        // Every pair in one run; the offsets tell which output came from which
        // pair, and a pair that is not exactly one unit of its own stays 0.
        std::vector<char> source;
        for (int lead = kFirstLead; lead <= kLastLead; ++lead) {
            for (int trail = kFirstTrail; trail <= kLastTrail; ++trail) {
                source.push_back(static_cast<char>(lead));
                source.push_back(static_cast<char>(trail));
            }
        }
        std::vector<UChar> target(source.size() + 16);
        std::vector<int32_t> offsets(target.size());
        const char* from = source.data();
        UChar* to = target.data();
        ucnv_toUnicode(converter.get(), &to, target.data() + target.size(), &from, source.data() + source.size(),
                       offsets.data(), true, &status);
        if (U_FAILURE(status))
            return;
        const size_t pairCount = source.size() / 2;
        std::vector<int> units(pairCount, 0);
        std::vector<bool> spoiled(pairCount, false);
        m_units.assign(pairCount, 0);
        for (std::ptrdiff_t i = 0; i < to - target.data(); ++i) {
            const int32_t offset = offsets[static_cast<size_t>(i)];
            if (offset < 0)
                continue;
            const size_t pair = static_cast<size_t>(offset) / 2;
            if (offset % 2 != 0) {
                spoiled[pair] = true;
                continue;
            }
            ++units[pair];
            m_units[pair] = target[static_cast<size_t>(i)];
        }
        for (size_t pair = 0; pair < pairCount; ++pair) {
            const char16_t unit = m_units[pair];
            if (spoiled[pair] || units[pair] != 1 || unit == 0xFFFD || unit == 0x1A || (unit >= 0xD800 && unit <= 0xDFFF))
                m_units[pair] = 0;
        }
        m_usable = true;
    }

    bool usable() const { return m_usable; }
    char16_t unit(uchar lead, uchar trail) const
    {
        return m_units[static_cast<size_t>((lead - kFirstLead) * kTrails + (trail - kFirstTrail))];
    }

private:
    std::vector<char16_t> m_units;
    bool m_usable = false;
};

const GbkPairs& gbkPairs()
{
    static const GbkPairs pairs;
    return pairs;
}

// Code page 936 from the table, handing to ICU only what the table does not
// cover. ICU gets a stretch that ends with a byte below 0x80: such a byte is
// always a character of its own or the end of a pair, so ICU is between
// characters there, as the fast loop is. False when ICU needed more room
// than one unit per byte; the caller then decodes the long way.
bool decodeGbkFast(UConverter* converter, const QByteArray& bytes, QString& text)
{
    const GbkPairs& pairs = gbkPairs();
    if (!pairs.usable())
        return false;
    // One byte never makes more than one unit in this code page.
    text = QString(bytes.size(), Qt::Uninitialized);
    UChar* const start = reinterpret_cast<UChar*>(text.data());
    UChar* const end = start + text.size();
    UChar* out = start;
    const auto* const s = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const uchar b = s[i];
        if (b < 0x80) {
            *out++ = b;
            ++i;
            continue;
        }
        if (b >= GbkPairs::kFirstLead && b <= GbkPairs::kLastLead && i + 1 < n) {
            const uchar trail = s[i + 1];
            if (trail >= GbkPairs::kFirstTrail && trail <= GbkPairs::kLastTrail) {
                if (const char16_t unit = pairs.unit(b, trail)) {
                    *out++ = unit;
                    i += 2;
                    continue;
                }
            }
        }
        qsizetype k = i + 1;
        while (k < n && s[k - 1] >= 0x80)
            ++k;
        const char* from = bytes.constData() + i;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(converter, &out, end, &from, bytes.constData() + k, nullptr, true, &status);
        if (U_FAILURE(status))
            return false;
        i = k;
    }
    text.truncate(out - start);
    return true;
}

} // namespace

QString decodeWithCharset(const QByteArray& bytes, const QString& charset)
{
    Converter converter = openConverter(charset);
    if (bytes.isEmpty())
        return QString();

    QString fast;
    if (isGbk(charset) && decodeGbkFast(converter.get(), bytes, fast)) {
        if (fast.startsWith(QChar(0xFEFF)))
            fast.remove(0, 1);
        return fast;
    }
    ucnv_resetToUnicode(converter.get());

    // Most charsets the program meets never yield more UTF-16 units than
    // bytes; the loop grows the buffer for the ones that do.
    QString text(bytes.size() + 16, Qt::Uninitialized);
    const char* source = bytes.constData();
    const char* const sourceEnd = source + bytes.size();
    qsizetype written = 0;
    for (;;) {
        UChar* target = reinterpret_cast<UChar*>(text.data()) + written;
        UChar* const targetStart = target;
        UChar* const targetEnd = reinterpret_cast<UChar*>(text.data()) + text.size();
        UErrorCode status = U_ZERO_ERROR;
        // flush = true: a truncated last sequence is reported, not kept back.
        ucnv_toUnicode(converter.get(), &target, targetEnd, &source, sourceEnd, nullptr, true, &status);
        written += target - targetStart;
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            text.resize(text.size() * 2);
            continue;
        }
        if (U_FAILURE(status))
            throw SystemError(QStringLiteral("Cannot decode the page as %1: %2").arg(charset, QString::fromUtf8(u_errorName(status))));
        break;
    }
    text.truncate(written);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace korvani
