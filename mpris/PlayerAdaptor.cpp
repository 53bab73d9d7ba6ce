/*
 * Answers property reads from the session's current state and turns calls from the bus into
 * session actions. Setters and slots run their bodies inside guardedCall, which counts the call as
 * user activity and stops exceptions; a slot also has its argument signature checked and its
 * failure answered. Times are microseconds on the bus but milliseconds in the session, so they are
 * converted here.
 */
#include "mpris/PlayerAdaptor.h"

#include "handover/MessageFrame.h"
#include "mpris/GuardedCall.h"
#include "mpris/MprisLog.h"
#include "mpris/MprisService.h"
#include "watch/AddressVerdict.h"
#include "watch/WatchSession.h"

namespace korvani {

PlayerAdaptor::PlayerAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), m_service(service) {}

QString PlayerAdaptor::playbackStatus() const
{
    return m_service->playbackStatus();
}

QVariantMap PlayerAdaptor::metadata() const
{
    return m_service->metadata();
}

qlonglong PlayerAdaptor::position() const
{
    // The session counts milliseconds: 1500 there is reported as 1500000.
    return m_service->session().videoPositionNow() * 1000;
}

double PlayerAdaptor::rate() const
{
    return m_service->session().video().rate;
}

void PlayerAdaptor::setRate(double rate)
{
    // With a null message the signature is not compared, and a failure is logged without an error
    // reply from here.
    guardedCall(*m_service, nullptr, "", [&] { m_service->session().setVideoRate(rate); });
}

double PlayerAdaptor::minimumRate()
{
    return kMinimumRate;
}

double PlayerAdaptor::maximumRate()
{
    return kMaximumRate;
}

double PlayerAdaptor::volume() const
{
    return m_service->session().video().volume;
}

void PlayerAdaptor::setVolume(double volume)
{
    guardedCall(*m_service, nullptr, "", [&] { m_service->session().setVideoVolume(volume); });
}

bool PlayerAdaptor::canGoNext() const
{
    return m_service->session().canStep(1);
}

bool PlayerAdaptor::canGoPrevious() const
{
    return m_service->session().canStep(-1);
}

bool PlayerAdaptor::canPlay() const
{
    // An empty code means no episode is playing; canPause() and canSeek() rest on this same test.
    return !m_service->session().nowPlaying().code.isEmpty();
}

bool PlayerAdaptor::canPause() const
{
    return canPlay();
}

bool PlayerAdaptor::canSeek() const
{
    // A negative duration rules out seeking even while an episode plays; zero does not.
    return canPlay() && m_service->session().video().durationMs >= 0;
}

void PlayerAdaptor::Next(const QDBusMessage& call)
{
    WatchSession& session = m_service->session();
    // The selected row is read inside the body, so it is current when the step is made and a
    // failure in reading it is caught too.
    guardedCall(*m_service, &call, "", [&] { session.stepEpisode(1, session.selectedRow()); });
}

void PlayerAdaptor::Previous(const QDBusMessage& call)
{
    WatchSession& session = m_service->session();
    guardedCall(*m_service, &call, "", [&] { session.stepEpisode(-1, session.selectedRow()); });
}

void PlayerAdaptor::Pause(const QDBusMessage& call)
{
    guardedCall(*m_service, &call, "", [&] { m_service->session().pauseVideo(); });
}

void PlayerAdaptor::PlayPause(const QDBusMessage& call)
{
    guardedCall(*m_service, &call, "", [&] { m_service->session().playOrPauseVideo(); });
}

void PlayerAdaptor::Stop(const QDBusMessage& call)
{
    guardedCall(*m_service, &call, "", [&] { m_service->session().stopVideo(); });
}

void PlayerAdaptor::Play(const QDBusMessage& call)
{
    guardedCall(*m_service, &call, "", [&] { m_service->session().playVideo(); });
}

// The division drops the fraction towards zero: an offset of 1999 moves by 1 ms, and -999 by 0.
void PlayerAdaptor::Seek(qlonglong offset, const QDBusMessage& call)
{
    // Microseconds to milliseconds: any qint64 offset fits the session's sums.
    guardedCall(*m_service, &call, "x", [&] { m_service->session().seekVideoBy(offset / 1000); });
}

void PlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position, const QDBusMessage& call)
{
    guardedCall(*m_service, &call, "ox", [&] {
        // A position meant for an episode that no longer plays is not this one's.
        if (trackId != m_service->trackId() || m_service->session().nowPlaying().code.isEmpty())
            return;
        // Checked in microseconds, as given: the division would turn -999 us
        // into 0 and a few microseconds past the end into the end itself.
        const qint64 durationMs = m_service->session().video().durationMs;
        // For a duration of 5000 ms, 5000000 is accepted and 5000001 ignored. The body returns
        // normally in that case, so the client gets no error.
        if (position < 0 || durationMs < 0 || position > durationMs * 1000)
            return;
        m_service->session().setVideoPosition(position / 1000);
    });
}

void PlayerAdaptor::OpenUri(const QString& uri, const QDBusMessage& call)
{
    guardedCall(*m_service, &call, "s", [&] {
        // The limit of a hand-over's message, checked before the address is read.
        const qsizetype bytes = uri.toUtf8().size();
        // An empty string means accepted. handOverRefusal() runs only when the size is within the
        // limit; exactly kMaxMessageBytes still passes.
        const QString refusal =
            bytes > kMaxMessageBytes
                ? QStringLiteral("address of %1 bytes is over the limit of %2 bytes").arg(bytes).arg(kMaxMessageBytes)
                : handOverRefusal(uri);
        if (refusal.isEmpty()) {
            Q_EMIT m_service->addressOffered(uri);
            return;
        }
        qCInfo(lcMpris) << "OpenUri refused:" << refusal;
        // The refusal is answered here and not thrown, so guardedCall sees a normal return and
        // sends no second error.
        m_service->answerError(call, QDBusError::InvalidArgs, refusal);
    });
}

} // namespace korvani
