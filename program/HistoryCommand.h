#pragma once
// korvani --export-history FILE / --import-history FILE: the history written
// to or merged from a file, without a window, then the end.

#include <optional>

namespace korvani {

// The exit code when the command line is one of these; nothing otherwise.
std::optional<int> answerHistoryCommand(int argc, char* argv[]);

} // namespace korvani
