#include "handover/launcher/WindowLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace korvani {

WindowLock windowLockAt(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? WindowLock::None : WindowLock::Unknown;
    // The pid written in the file may since belong to any other process: only
    // the flock tells.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held ? WindowLock::Held : WindowLock::Free;
}

} // namespace korvani
