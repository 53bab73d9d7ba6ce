#include "handover/launcher/WindowLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvani {

WindowLock windowLockAt(const char* path)
{
    // A pipe or a device in the lock's place would block the open or never
    // end: only a regular file is opened, and without blocking.
    struct stat info {};
    if (::stat(path, &info) != 0)
        return errno == ENOENT ? WindowLock::None : WindowLock::Unknown;
    if (!S_ISREG(info.st_mode))
        return WindowLock::Unknown;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? WindowLock::None : WindowLock::Unknown;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return WindowLock::Unknown;
    }
    // The pid written in the file may since belong to any other process: only
    // the flock tells.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held ? WindowLock::Held : WindowLock::Free;
}

} // namespace korvani
