#pragma once
// No exception crosses Qt's event loop, and a D-Bus call arrives from it: a
// failure in a call's body is logged and answered to the caller as an error.

#include "mpris/MprisLog.h"
#include "mpris/MprisService.h"
#include "watch/WatchSession.h"

#include <QDBusError>
#include <QDBusMessage>

#include <exception>

namespace korvani {

// `call`: the message being answered, whose arguments must be exactly
// `signature` (Qt would let extra ones pass unread); null for a property's
// write, which Qt checks and answers itself.
template <class Body>
void guardedCall(MprisService& service, const QDBusMessage* call, const char* signature, Body&& body) noexcept
{
    if (call && call->signature() != QLatin1String(signature)) {
        service.answerError(*call, QDBusError::InvalidArgs,
                            QStringLiteral("takes (%1), not (%2)").arg(QLatin1String(signature), call->signature()));
        return;
    }
    QString failure;
    try {
        // A control of the desktop's used: someone is there.
        service.session().userActed();
        body();
        return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }
    qCWarning(lcMpris) << "a call from the bus failed:" << failure;
    if (call)
        service.answerError(*call, QDBusError::Failed, failure);
}

} // namespace korvani
