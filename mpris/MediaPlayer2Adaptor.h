#pragma once
// org.mpris.MediaPlayer2: who the player is and what the desktop may ask of
// the program as a whole.

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QStringList>

namespace korvani {

class MprisService;

class MediaPlayer2Adaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MediaPlayer2Adaptor(MprisService* service);

    static bool canQuit() { return true; }
    static bool canRaise() { return true; }
    static bool hasTrackList() { return false; }
    static QString identity();
    // The installed desktop file's name, without ".desktop": the panel
    // raises the window and shows its icon through it.
    static QString desktopEntry();
    static QStringList supportedUriSchemes();
    static QStringList supportedMimeTypes() { return {}; }

public Q_SLOTS:
    void Raise(const QDBusMessage& call);
    void Quit(const QDBusMessage& call);

private:
    MprisService* m_service;
};

} // namespace korvani
