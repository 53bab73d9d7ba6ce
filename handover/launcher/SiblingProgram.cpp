/*
 * Finds another program of the installation by its place relative to the running executable. The
 * folder beside it is tried before the installed one, so a build folder uses its own programs.
 */
#include "handover/launcher/SiblingProgram.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace korvani {
namespace {

bool isExecutableFile(const std::string& path)
{
    // Directories can pass the X_OK test too, so the regular-file test is needed as well.
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string siblingProgram(const char* name, const char* fromBin)
{
    // The running program's own file, whatever name or link it was started by.
    const std::unique_ptr<char, decltype(&std::free)> self(::realpath("/proc/self/exe", nullptr), &std::free);
    if (!self)
        return {};
    std::string folder(self.get());
    // The resolved path is absolute, so a slash is always found: /opt/app/bin/tool becomes
    // /opt/app/bin.
    folder.erase(folder.rfind('/'));
    for (const std::string& candidate : {folder + '/' + name, folder + '/' + fromBin + '/' + name}) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    return {};
}

} // namespace korvani
