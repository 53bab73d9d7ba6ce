#pragma once
// org.mpris.MediaPlayer2.Player: the episode playing and its video. Every
// call is the session's (a step is stepEpisode's, as Ctrl+Right/Left), and
// every argument a client sends is checked there or here before it counts.

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace korvani {

class MprisService;

class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit PlayerAdaptor(MprisService* service);

    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const; // microseconds, as all times here
    double rate() const;
    void setRate(double rate);
    static double minimumRate();
    static double maximumRate();
    double volume() const;
    void setVolume(double volume);
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    static bool canControl() { return true; }

    // Each method takes the call's message last (Qt leaves it out of the
    // interface), to answer a failure with an error.
public Q_SLOTS:
    void Next(const QDBusMessage& call);
    void Previous(const QDBusMessage& call);
    void Pause(const QDBusMessage& call);
    void PlayPause(const QDBusMessage& call);
    void Stop(const QDBusMessage& call);
    void Play(const QDBusMessage& call);
    void Seek(qlonglong offset, const QDBusMessage& call);
    // Ignored unless `trackId` is the playing episode's.
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position, const QDBusMessage& call);
    // Answers an error, and changes nothing, when a hand-over would refuse `uri`.
    void OpenUri(const QString& uri, const QDBusMessage& call);

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    MprisService* m_service;
};

} // namespace korvani
