// DecodeBytes with any bytes: the first byte picks the charset (even:
// GB2312, odd: UTF-8). For GB2312 the fast table path must give exactly what
// ICU alone gives on the whole input. The straight way to UTF-8 must give
// valid UTF-8, byte for byte the decoded text's.
#include "samples/ReferenceResults.h"
#include "text/DecodeBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <unicode/ucnv.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool gbk = data[0] % 2 == 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const QString text = korvani::DecodeBytes(bytes, gbk ? QStringLiteral("GB2312") : QStringLiteral("UTF-8"));
    if (text.size() > bytes.size())
        std::abort();
    if (gbk && korvani::test::IcuGbk(bytes) != text)
        std::abort();
    const QByteArray utf8 = korvani::DecodeBytesToUtf8(bytes, gbk ? QStringLiteral("GB2312") : QStringLiteral("UTF-8"));
    if (!QByteArrayView(utf8).isValidUtf8() || utf8 != text.toUtf8())
        std::abort();
    return 0;
}
