#pragma once
// What stands at a path the program means to read: a pipe, a device, a
// socket or a folder in a file's place is never opened for reading (opening a
// pipe blocks until a writer comes; a device may never end), and a regular
// file is opened without blocking and read only up to a bound.

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

namespace korvani {

Q_DECLARE_LOGGING_CATEGORY(lcFiles)

enum class FileKind { Missing, Regular, NotRegular, Unreadable };

// What the path names, links followed; Missing when nothing is there.
FileKind fileKindAt(const QString& path);
// Why a file of `kind` is not used, for a log line.
const char* describeFileKind(FileKind kind);

struct RegularFileRead {
    enum class Outcome { Read, Missing, NotRegular, TooLarge, Unreadable };
    Outcome outcome = Outcome::Missing;
    QByteArray bytes; // Read: the whole file
};

// Reads `path` when it is a regular file of at most `maxBytes`.
RegularFileRead readRegularFile(const QString& path, qint64 maxBytes);

} // namespace korvani
