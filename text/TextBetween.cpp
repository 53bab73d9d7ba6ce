#include "text/TextBetween.h"

namespace korvani {

QString TextBetween(const QString& text, const QString& start, const QString& end)
{
    // 1-based positions: p is where start begins (0 when absent), q the
    // first position after it, and the end marker is looked for from q + 1.
    const qsizetype found = text.indexOf(start);
    const qsizetype p = found < 0 ? 0 : found + 1;
    const qsizetype q = p + start.size();
    if (q < 1 || q >= text.size())
        return QString();
    const qsizetype e = text.indexOf(end, q) + 1; // searching from 0-based q is 1-based q + 1
    if (e == 0)
        return QString();
    return text.mid(q - 1, e - q);
}

} // namespace korvani
