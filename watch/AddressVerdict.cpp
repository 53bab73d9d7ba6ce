/*
 * Turns the verdict of the address rules into the message the user sees, with an empty string for
 * no objection.
 */
#include "watch/AddressVerdict.h"

#include "episodes/AddressRules.h"
#include "text/WebAddress.h"
#include "web/FetchFailure.h"

namespace korvani {

QString loadRefusal(const QString& address)
{
    switch (checkAddress(address)) {
    case AddressVerdict::Empty:
        return kEmptyAddressMessage;
    case AddressVerdict::BadForm:
        return kAddressFormatMessage;
    case AddressVerdict::Accepted:
        break;
    }
    return {};
}

QString handOverRefusal(const QString& address)
{
    const QString refusal = loadRefusal(address);
    if (!refusal.isEmpty())
        return refusal;
    // Asked last, so an address of the wrong form gets that message and not the scheme's.
    return isFetchableAddress(address) ? QString() : fetchFailureCause(FetchFailureKind::RefusedScheme);
}

} // namespace korvani
