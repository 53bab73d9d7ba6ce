/*
 * Tries the running window first and starts a new one only when none is there. A window that
 * refuses or fails to take the address ends the attempt with an error text, so the address is not
 * also opened in a second window.
 */
#include "handover/OpenInKorvani.h"

#include "handover/AddressMessage.h"
#include "handover/HandoverClient.h"
#include "handover/KorvaniLauncher.h"

namespace korvani {

QString openInKorvani(const QString& address)
{
    const HandoverOutcome outcome = handOverToRunningWindow(playMessage(address, activationTokenFromEnvironment()));
    switch (outcome.result) {
    case HandoverOutcome::Result::Accepted:
        return {};
    case HandoverOutcome::Result::Refused:
        return QStringLiteral("the running Korvani refused the address: %1").arg(outcome.error);
    case HandoverOutcome::Result::Failed:
        return QStringLiteral("the running Korvani did not take the address: %1").arg(outcome.error);
    case HandoverOutcome::Result::NoWindow:
        break;
    }
    return startKorvaniDetached(address);
}

} // namespace korvani
