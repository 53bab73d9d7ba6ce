#pragma once
// Finding the other programs of the installation from the launcher's own
// file, with the C library alone: the launcher loads nothing it can do without.

#include <string>

namespace korvani {

// `name` beside the running program (a build folder), else in the folder the
// installation puts it in, `fromBin` relative to the running program's own
// folder. Empty when neither is an executable file.
std::string siblingProgram(const char* name, const char* fromBin);

} // namespace korvani
