#include "handover/WindowClaim.h"

#include "files/RegularFile.h"
#include "handover/AddressArgument.h"
#include "handover/AddressMessage.h"
#include "handover/HandoverChannel.h"
#include "handover/HandoverClient.h"

#include <QDebug>

namespace korvani {

WindowClaim claimWindowOrHandOver(const QStringList& arguments)
{
    if (handoverLockPath().isEmpty())
        return {};
    // QLockFile reads a lock it cannot take: a pipe or a device there would
    // block it, or never end.
    if (const FileKind kind = fileKindAt(handoverLockPath()); kind != FileKind::Missing && kind != FileKind::Regular) {
        qWarning().noquote() << "Korvani: cannot take" << handoverLockPath()
                             << QStringLiteral("(%1)").arg(QLatin1String(describeFileKind(kind)))
                             << "- this window receives no hand-overs";
        return {};
    }
    auto lock = std::make_unique<QLockFile>(handoverLockPath());
    // The lock lives as long as the window: only a dead holder makes it stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return {false, {}, std::move(lock)};
    if (lock->error() != QLockFile::LockFailedError) {
        qWarning().noquote() << "Korvani: cannot take" << handoverLockPath() << "- this window receives no hand-overs";
        return {};
    }
    const std::optional<QString> address =
        arguments.size() == 1 ? std::optional<QString>(addressFromArgument(arguments.first())) : std::nullopt;
    const HandoverOutcome outcome = handOverToRunningWindow(playMessage(address, activationTokenFromEnvironment()));
    switch (outcome.result) {
    case HandoverOutcome::Result::Accepted:
        return {true, {}, nullptr};
    case HandoverOutcome::Result::Refused:
        return {true, outcome.error, nullptr};
    case HandoverOutcome::Result::Failed:
        // A window listens: a second one would only compete with it.
        return {true, QStringLiteral("the running window did not answer: %1").arg(outcome.error), nullptr};
    case HandoverOutcome::Result::NoWindow:
        break;
    }
    return {};
}

QStringList rawArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace korvani
