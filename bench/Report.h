#pragma once
// What the benchmark prints: one line per step, and the goals it checks.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace korvani::bench {

void goal(const QString& what, bool met);
// Prints every goal; true when all were met.
bool reportGoals();

void row(const char* step, double ms, qsizetype bytes, std::optional<double> floorMs);

} // namespace korvani::bench
