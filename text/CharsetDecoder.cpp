#include "text/CharsetDecoder.h"

#include "common/SystemError.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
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
        // The same characters as UTF-8 (never a surrogate here, so two or
        // three bytes each), by any byte from 0x80 and any second byte:
        // the UTF-8 loop then needs no range checks.
        m_utf8.assign(0x80 * 0x100, Utf8Pair{});
        for (size_t pair = 0; pair < pairCount; ++pair) {
            const char16_t unit = m_units[pair];
            const size_t lead = kFirstLead + pair / kTrails;
            const size_t trail = kFirstTrail + pair % kTrails;
            Utf8Pair& out = m_utf8[(lead - 0x80) * 0x100 + trail];
            if (unit == 0) {
                continue;
            } else if (unit < 0x80) {
                out = {{static_cast<char>(unit), 0, 0}, 1};
            } else if (unit < 0x800) {
                out = {{static_cast<char>(0xC0 | (unit >> 6)), static_cast<char>(0x80 | (unit & 0x3F)), 0}, 2};
            } else {
                out = {{static_cast<char>(0xE0 | (unit >> 12)), static_cast<char>(0x80 | ((unit >> 6) & 0x3F)),
                        static_cast<char>(0x80 | (unit & 0x3F))},
                       3};
            }
        }
        m_usable = true;
    }

    // One pair's character as UTF-8; length 0 where the table has none.
    struct Utf8Pair {
        char bytes[3];
        uchar length;
    };
    static_assert(sizeof(Utf8Pair) == 4);

    bool usable() const { return m_usable; }
    char16_t unit(uchar lead, uchar trail) const { return m_units[index(lead, trail)]; }
    // Any lead from 0x80, any trail.
    const Utf8Pair& utf8(uchar lead, uchar trail) const { return m_utf8[static_cast<size_t>(lead - 0x80) * 0x100 + trail]; }

private:
    static size_t index(uchar lead, uchar trail)
    {
        return static_cast<size_t>((lead - kFirstLead) * kTrails + (trail - kFirstTrail));
    }

    std::vector<char16_t> m_units;
    std::vector<Utf8Pair> m_utf8;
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

// ICU's UTF-16 written as UTF-8 the way QString::toUtf8 writes it: a
// surrogate without its partner becomes '?'.
class Utf8Appender {
public:
    explicit Utf8Appender(char*& out) : m_out(out) {}
    ~Utf8Appender() { flush(); }
    Utf8Appender(const Utf8Appender&) = delete;
    Utf8Appender& operator=(const Utf8Appender&) = delete;

    void append(char16_t unit)
    {
        if (m_high) {
            const char16_t high = std::exchange(m_high, 0);
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                const char32_t c = 0x10000 + ((char32_t(high) - 0xD800) << 10) + (unit - 0xDC00);
                *m_out++ = static_cast<char>(0xF0 | (c >> 18));
                *m_out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                *m_out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *m_out++ = static_cast<char>(0x80 | (c & 0x3F));
                return;
            }
            *m_out++ = '?';
        }
        if (unit < 0x80) {
            *m_out++ = static_cast<char>(unit);
        } else if (unit < 0x800) {
            *m_out++ = static_cast<char>(0xC0 | (unit >> 6));
            *m_out++ = static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            m_high = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            *m_out++ = '?';
        } else {
            *m_out++ = static_cast<char>(0xE0 | (unit >> 12));
            *m_out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            *m_out++ = static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    void flush()
    {
        if (std::exchange(m_high, 0))
            *m_out++ = '?';
    }

private:
    char*& m_out;
    char16_t m_high = 0;
};

// Room the UTF-8 output keeps beyond its worst case, so that a table pair
// can be copied as four bytes and an ASCII run as eight.
constexpr qsizetype kUtf8Slack = 16;

// Makes room for `needed` more bytes at `out`, which moves with the buffer.
void reserveUtf8(QByteArray& utf8, char*& out, qsizetype needed)
{
    const qsizetype used = out - utf8.data();
    if (utf8.size() - used >= needed)
        return;
    utf8.resize(std::max(utf8.size() * 2, used + needed));
    out = utf8.data() + used;
}

// One stretch that the table does not cover, through ICU, appended as UTF-8.
// `restOfInput` bytes follow it: room is kept for them as the fast loop
// expects it.
bool appendThroughIcu(UConverter* converter, const char* from, const char* const to, qsizetype restOfInput,
                      QByteArray& utf8, char*& out)
{
    std::array<UChar, 256> units;
    Utf8Appender appender(out);
    for (;;) {
        UChar* target = units.data();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(converter, &target, units.data() + units.size(), &from, to, nullptr, true, &status);
        if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR)
            return false;
        const qsizetype count = target - units.data();
        // Up to three bytes a unit (four for two), one for a held-back
        // surrogate, and the fast loop's share for what follows.
        reserveUtf8(utf8, out, 3 * count + 1 + restOfInput + restOfInput / 2 + kUtf8Slack);
        for (qsizetype j = 0; j < count; ++j)
            appender.append(units[static_cast<size_t>(j)]);
        if (status != U_BUFFER_OVERFLOW_ERROR)
            return true;
    }
}

// As decodeGbkFast, writing UTF-8: the table gives each pair's bytes, ASCII
// is copied eight bytes at a time, and ICU's stretches are converted as they
// come. False when ICU fails; the caller then decodes the long way.
bool decodeGbkToUtf8Fast(UConverter* converter, const QByteArray& bytes, QByteArray& utf8)
{
    const GbkPairs& pairs = gbkPairs();
    if (!pairs.usable())
        return false;
    const auto* const s = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    // ASCII takes one byte for one and a pair at most three for two, so
    // half as much again as the input left is room enough for the loop.
    utf8 = QByteArray(n + n / 2 + kUtf8Slack, Qt::Uninitialized);
    char* out = utf8.data();
    qsizetype i = 0;
    while (i < n) {
        const uchar b = s[i];
        if (b < 0x80) {
            // Markup comes in runs: eight bytes at a time where they are all ASCII.
            uint64_t word;
            if (i + 8 <= n && (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080ULL) == 0)) {
                std::memcpy(out, &word, 8);
                out += 8;
                i += 8;
                continue;
            }
            *out++ = static_cast<char>(b);
            ++i;
            continue;
        }
        // Text comes in runs of pairs: four at a time keeps more lookups
        // in flight.
        const qsizetype runStart = i;
        while (i + 7 < n && s[i] >= 0x80 && s[i + 2] >= 0x80 && s[i + 4] >= 0x80 && s[i + 6] >= 0x80) {
            const GbkPairs::Utf8Pair& p0 = pairs.utf8(s[i], s[i + 1]);
            const GbkPairs::Utf8Pair& p1 = pairs.utf8(s[i + 2], s[i + 3]);
            const GbkPairs::Utf8Pair& p2 = pairs.utf8(s[i + 4], s[i + 5]);
            const GbkPairs::Utf8Pair& p3 = pairs.utf8(s[i + 6], s[i + 7]);
            if (p0.length == 0 || p1.length == 0 || p2.length == 0 || p3.length == 0)
                break;
            std::memcpy(out, &p0, sizeof p0);
            out += p0.length;
            std::memcpy(out, &p1, sizeof p1);
            out += p1.length;
            std::memcpy(out, &p2, sizeof p2);
            out += p2.length;
            std::memcpy(out, &p3, sizeof p3);
            out += p3.length;
            i += 8;
        }
        while (i + 1 < n && s[i] >= 0x80) {
            const GbkPairs::Utf8Pair& pair = pairs.utf8(s[i], s[i + 1]);
            if (pair.length == 0)
                break;
            std::memcpy(out, &pair, sizeof pair);
            out += pair.length;
            i += 2;
        }
        if (i != runStart)
            continue;
        qsizetype k = i + 1;
        while (k < n && s[k - 1] >= 0x80)
            ++k;
        if (!appendThroughIcu(converter, bytes.constData() + i, bytes.constData() + k, n - k, utf8, out))
            return false;
        i = k;
    }
    utf8.truncate(out - utf8.constData());
    return true;
}

void dropByteOrderMark(QByteArray& utf8)
{
    if (utf8.startsWith("\xEF\xBB\xBF"))
        utf8.remove(0, 3);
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

QByteArray decodeToUtf8WithCharset(const QByteArray& bytes, const QString& charset)
{
    Converter converter = openConverter(charset);
    if (bytes.isEmpty())
        return QByteArray();
    QByteArray fast;
    if (isGbk(charset) && decodeGbkToUtf8Fast(converter.get(), bytes, fast)) {
        dropByteOrderMark(fast);
        return fast;
    }
    return decodeWithCharset(bytes, charset).toUtf8();
}

} // namespace korvani
