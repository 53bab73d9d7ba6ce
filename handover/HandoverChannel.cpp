#include "handover/HandoverChannel.h"

#include "handover/launcher/WindowLock.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <utility>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace korvani {

namespace {

const QString kSocketName = QStringLiteral("korvani.socket");

QString UserName()
{
    if (const passwd* entry = ::getpwuid(::geteuid()))
        return QFile::decodeName(entry->pw_name);
    return QString::number(::geteuid());
}

// Ours, a real folder (not a link to one), and closed to everyone else: then
// nobody else can have put or replaced anything in it.
bool IsPrivateFolder(const QString& path)
{
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

void WarnOnce(const QString& why)
{
    // Asked for on every launch and hand-over: said once.
    static QString warned;
    if (std::exchange(warned, why) != why)
        qWarning().noquote() << "Korvani:" << why << "- there are no hand-overs between windows";
}

QString HandoverFolder()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!QDir::isAbsolutePath(folder)) {
        // The folder Qt would use too; made here so that its mode is ours to say.
        folder = QDir::tempPath() + QStringLiteral("/runtime-") + UserName();
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
        if (!IsPrivateFolder(folder)) {
            WarnOnce(folder + QStringLiteral(" is not a folder of this user's own with mode 0700"));
            return {};
        }
    }
    constexpr qsizetype kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;
    if (QFile::encodeName(folder + QLatin1Char('/') + kSocketName).size() > kMaxSocketPath) {
        WarnOnce(QStringLiteral("the socket path in %1 is too long").arg(folder));
        return {};
    }
    return folder;
}

QString FileInFolder(const QString& name)
{
    const QString folder = HandoverFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

} // namespace

QString handoverSocketPath()
{
    return FileInFolder(kSocketName);
}

QString handoverLockPath()
{
    return FileInFolder(QString::fromLatin1(kWindowLockName));
}

bool windowLockIsHeld()
{
    const QString path = handoverLockPath();
    if (path.isEmpty())
        return false;
    return windowLockAt(QFile::encodeName(path).constData()) == WindowLock::Held;
}

} // namespace korvani
