#include "handover/WindowClaim.h"

#include "files/RegularFile.h"
#include "handover/AddressArgument.h"
#include "handover/AddressMessage.h"
#include "handover/HandoverChannel.h"
#include "handover/HandoverClient.h"

#include <QDebug>

#include <cstdio>

namespace korvani {

std::optional<HandOverEnd> handOverIfWindowRuns(const QStringList& arguments)
{
    const std::optional<QString> address =
        arguments.size() == 1 ? std::optional<QString>(addressFromArgument(arguments.first())) : std::nullopt;
    const HandoverOutcome outcome = handOverToRunningWindow(playMessage(address, activationTokenFromEnvironment()));
    switch (outcome.result) {
    case HandoverOutcome::Result::Accepted:
        return HandOverEnd{};
    case HandoverOutcome::Result::Refused:
        return HandOverEnd{1, outcome.error};
    case HandoverOutcome::Result::Failed:
        // A window listens: a second one would only compete with it.
        return HandOverEnd{1, QStringLiteral("the running window did not answer: %1").arg(outcome.error)};
    case HandoverOutcome::Result::NoWindow:
        break;
    }
    return std::nullopt;
}

int finishHandOver(const HandOverEnd& end)
{
    if (!end.message.isEmpty())
        std::fprintf(stderr, "korvani: %s\n", qUtf8Printable(end.message));
    return end.status;
}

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
        return {std::nullopt, std::move(lock)};
    if (lock->error() != QLockFile::LockFailedError) {
        qWarning().noquote() << "Korvani: cannot take" << handoverLockPath() << "- this window receives no hand-overs";
        return {};
    }
    return {handOverIfWindowRuns(arguments), nullptr};
}

QStringList rawArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace korvani
