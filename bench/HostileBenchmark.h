#pragma once
// How long the worst pages we can build keep each scan busy.

namespace korvani::bench {

void measureHostile(int baselineTimeout);

} // namespace korvani::bench
