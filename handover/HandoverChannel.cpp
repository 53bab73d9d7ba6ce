#include "handover/HandoverChannel.h"

#include <QLockFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>

namespace korvani {

namespace {

QString RuntimeFile(const QString& name)
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') + name;
}

} // namespace

QString handoverSocketPath()
{
    return RuntimeFile(QStringLiteral("korvani.socket"));
}

QString handoverLockPath()
{
    return RuntimeFile(QStringLiteral("korvani.lock"));
}

bool windowLockIsHeld()
{
    qint64 pid = 0;
    if (!QLockFile(handoverLockPath()).getLockInfo(&pid, nullptr, nullptr) || pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

} // namespace korvani
