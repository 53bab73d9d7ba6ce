#pragma once

namespace korvani {

// Registers the program's compiled-in resources (style, icon). The library is
// static, so nothing registers them unless something asks; safe to repeat.
void loadResources();

} // namespace korvani
