#include "handover/WindowClaim.h"

#include "handover/AddressArgument.h"
#include "handover/AddressMessage.h"
#include "handover/HandoverChannel.h"
#include "handover/HandoverClient.h"

#include <QDebug>

namespace korvani {

WindowClaim claimWindowOrHandOver(const QStringList& arguments)
{
    auto lock = std::make_unique<QLockFile>(handoverLockPath());
    // The lock lives as long as the window: only a dead holder makes it stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return {false, std::move(lock)};
    if (lock->error() != QLockFile::LockFailedError) {
        qWarning().noquote() << "Korvani: cannot take" << handoverLockPath() << "- this window receives no hand-overs";
        return {};
    }
    const std::optional<QString> address =
        arguments.size() == 1 ? std::optional<QString>(addressFromArgument(arguments.first())) : std::nullopt;
    const HandoverOutcome outcome = handOverToRunningWindow(playMessage(address));
    if (outcome.result == HandoverOutcome::Result::Delivered)
        return {true, nullptr};
    qWarning().noquote() << "Korvani: the running window cannot be reached" << outcome.error
                         << "- opening a window of its own";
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
