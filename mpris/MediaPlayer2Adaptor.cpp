/*
 * Answers the desktop's questions about the program with fixed values and turns Raise and Quit
 * into signals of the service, since neither is carried out here. Both calls pass through
 * guardedCall with an empty signature, so one that brings arguments is refused before a signal
 * leaves.
 */
#include "mpris/MediaPlayer2Adaptor.h"

#include "common/Product.h"
#include "mpris/GuardedCall.h"
#include "mpris/MprisService.h"

namespace korvani {

MediaPlayer2Adaptor::MediaPlayer2Adaptor(MprisService* service) : QDBusAbstractAdaptor(service), m_service(service) {}

QString MediaPlayer2Adaptor::identity()
{
    return kApplicationTitle;
}

QString MediaPlayer2Adaptor::desktopEntry()
{
    return QStringLiteral("korvani");
}

QStringList MediaPlayer2Adaptor::supportedUriSchemes()
{
    // What a hand-over takes.
    return {QStringLiteral("http"), QStringLiteral("https")};
}

void MediaPlayer2Adaptor::Raise(const QDBusMessage& call)
{
    guardedCall(*m_service, &call, "", [this] { Q_EMIT m_service->raiseRequested(); });
}

void MediaPlayer2Adaptor::Quit(const QDBusMessage& call)
{
    guardedCall(*m_service, &call, "", [this] { Q_EMIT m_service->quitRequested(); });
}

} // namespace korvani
