// korvani: with no window running, becomes the window program at once,
// keeping its process id; otherwise becomes the hand-over client, which hands
// the address (or only a request to come to the front) to the running window
// and ends with its verdict. It links the C library alone: the window's cold
// start does not wait for Qt to be loaded twice.

#include "handover/launcher/SiblingProgram.h"
#include "handover/launcher/WindowLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kWindowProgram = "korvani-window";
constexpr const char* kHandOverProgram = "korvani-handover";

// Whether this launch is plainly the first: the runtime folder is set and the
// running window's lock on its lock file is not held. Anything else (a held
// lock, no runtime folder, help asked for) is the hand-over client's to judge;
// it knows every rule. Should a window start meanwhile, the window program
// hands over to it itself.
bool plainlyNoWindow(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            return false; // an option: --help, --version, or one to be refused with its reason
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return false;
    const std::string lock = std::string(runtime) + '/' + korvani::kWindowLockName;
    const korvani::WindowLock state = korvani::windowLockAt(lock.c_str());
    return state == korvani::WindowLock::None || state == korvani::WindowLock::Free;
}

} // namespace

// The history's export and import need no window, only the history: the
// window program does them without a window and ends.
bool historyCommand(int argc, char** argv)
{
    return argc == 3 && (std::strcmp(argv[1], "--export-history") == 0 || std::strcmp(argv[1], "--import-history") == 0);
}

int main(int argc, char* argv[])
{
    const char* name = historyCommand(argc, argv) || plainlyNoWindow(argc, argv) ? kWindowProgram : kHandOverProgram;
    const std::string program = korvani::siblingProgram(name, KORVANI_LIBEXEC_FROM_BIN);
    if (program.empty()) {
        std::fprintf(stderr, "korvani: the program %s is not installed\n", name);
        return 127;
    }
    // argv[0] stays: the window's name on the desktop comes from it.
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "korvani: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
