#pragma once

#include <QString>

namespace korvani {

// The text after the first `start` up to the next `end`, where an `end` that
// directly follows `start` does not count. Positions follow the rules the
// program has always used, so a missing start marker still yields text from
// the marker's length onwards. Never fails.
QString TextBetween(const QString& text, const QString& start, const QString& end);

} // namespace korvani
