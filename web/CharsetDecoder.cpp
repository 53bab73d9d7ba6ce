#include "web/CharsetDecoder.h"

#include "common/SystemError.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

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

} // namespace

QString DecodeWithCharset(const QByteArray& bytes, const QString& charset)
{
    Converter converter = openConverter(charset);
    if (bytes.isEmpty())
        return QString();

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
