#pragma once

#include <cstdio>
#include <optional>

namespace korvani {

// Answers --help (-h) and --version (-v) on `out` when any argument asks for
// them, and returns the exit status. Runs before QApplication exists: it needs
// no display, starts no web engine and hands nothing to a running window.
// Returns nothing when the arguments are the program's usual ones.
std::optional<int> answerHelpOrVersion(int argc, const char* const* argv, std::FILE* out = stdout);

} // namespace korvani
