// TextBetween with any three strings: the input is text, start marker and
// end marker separated by NUL bytes.
#include "text/TextBetween.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).split('\0');
    const QString text = QString::fromUtf8(parts.value(0));
    const QString start = QString::fromUtf8(parts.value(1));
    const QString end = QString::fromUtf8(parts.value(2));
    const QString cut = korvani::TextBetween(text, start, end);
    // Whatever the markers, the result is a piece of the text.
    if (cut.size() > text.size() || !text.contains(cut))
        std::abort();
    return 0;
}
