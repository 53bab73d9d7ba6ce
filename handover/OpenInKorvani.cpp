#include "handover/OpenInKorvani.h"

#include "handover/AddressMessage.h"
#include "handover/HandoverClient.h"
#include "handover/KorvaniLauncher.h"

namespace korvani {

QString OpenInKorvani(const QString& address)
{
    const HandoverOutcome outcome = HandOverToRunningWindow(PlayMessage(address));
    switch (outcome.result) {
    case HandoverOutcome::Result::Delivered:
        return {};
    case HandoverOutcome::Result::Failed:
        return QStringLiteral("the running Korvani did not take the address: %1").arg(outcome.error);
    case HandoverOutcome::Result::NoWindow:
        break;
    }
    return StartKorvaniDetached(address);
}

} // namespace korvani
