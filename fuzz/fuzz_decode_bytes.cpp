// DecodeBytes with any bytes: the first byte picks the charset (even:
// GB2312, odd: UTF-8). For GB2312 the fast table path must give exactly what
// ICU alone gives on the whole input.
#include "web/WebPas.h"

#include <QByteArray>
#include <QString>

#include <unicode/ucnv.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QString icuAlone(const QByteArray& bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("GBK", &status), &ucnv_close);
    QString text(bytes.size() * 2 + 16, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()), static_cast<int32_t>(text.size()),
                                         bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        std::abort();
    text.truncate(length);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool gbk = data[0] % 2 == 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const QString text = korvani::DecodeBytes(bytes, gbk ? QStringLiteral("GB2312") : QStringLiteral("UTF-8"));
    if (text.size() > bytes.size())
        std::abort();
    if (gbk && text != icuAlone(bytes))
        std::abort();
    return 0;
}
