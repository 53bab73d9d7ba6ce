// korvani-handover, which korvani becomes when a window may be running: hands
// its address (or only a request to come to the front) to the running window
// and ends with the window's verdict; when no window runs after all it
// becomes the window program, keeping its process id. Links only the
// hand-over library: no Qt Widgets or WebEngine to load for a hand-over.

#include "handover/HelpAndVersion.h"
#include "handover/WindowClaim.h"
#include "handover/launcher/SiblingProgram.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (const std::optional<int> answered = korvani::answerHelpOrVersion(argc, argv))
        return *answered;
    if (const std::optional<korvani::HandOverEnd> end = korvani::handOverIfWindowRuns(korvani::rawArguments(argc, argv)))
        return korvani::finishHandOver(*end);
    const std::string program = korvani::siblingProgram("korvani-window", KORVANI_LIBEXEC_FROM_BIN);
    if (program.empty()) {
        std::fputs("korvani: the window program korvani-window is not installed\n", stderr);
        return 127;
    }
    // argv[0] stays: the window's name on the desktop comes from it.
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "korvani: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
