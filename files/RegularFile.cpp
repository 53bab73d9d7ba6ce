#include "files/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvani {

Q_LOGGING_CATEGORY(lcFiles, "korvani.files", QtInfoMsg)

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

FileKind fileKindAt(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Unreadable;
    return S_ISREG(status.st_mode) ? FileKind::Regular : FileKind::NotRegular;
}

const char* describeFileKind(FileKind kind)
{
    switch (kind) {
    case FileKind::Missing:
        return "missing";
    case FileKind::Regular:
        return "a regular file";
    case FileKind::NotRegular:
        return "not a regular file";
    case FileKind::Unreadable:
        return "unreadable";
    }
    return "";
}

RegularFileRead readRegularFile(const QString& path, qint64 maxBytes)
{
    using Outcome = RegularFileRead::Outcome;
    // The kind is checked before the open, so nothing but a regular file is
    // ever opened; the open itself does not block, and what was opened is
    // checked again, in case the file was swapped in between.
    switch (fileKindAt(path)) {
    case FileKind::Missing:
        return {Outcome::Missing, {}};
    case FileKind::NotRegular:
        return {Outcome::NotRegular, {}};
    case FileKind::Unreadable:
        return {Outcome::Unreadable, {}};
    case FileKind::Regular:
        break;
    }
    const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return {errno == ENOENT ? Outcome::Missing : Outcome::Unreadable, {}};
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return {Outcome::Unreadable, {}};
    if (!S_ISREG(status.st_mode))
        return {Outcome::NotRegular, {}};
    if (status.st_size > maxBytes)
        return {Outcome::TooLarge, {}};
    // One byte more than the bound tells a file that grew since fstat.
    QByteArray bytes(static_cast<qsizetype>(maxBytes) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {Outcome::Unreadable, {}};
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maxBytes)
        return {Outcome::TooLarge, {}};
    bytes.truncate(filled);
    return {Outcome::Read, bytes};
}

} // namespace korvani
