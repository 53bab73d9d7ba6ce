#pragma once
// How the viewer likes to watch, remembered between runs in settings.ini in
// the user's configuration folder: for now whether the next episode plays by
// itself when one ends (on unless turned off). Read when made, written at
// once on every change.

#include <QString>

namespace korvani {

class PlaybackSettings {
public:
    // $XDG_CONFIG_HOME/Korvani/settings.ini
    static QString defaultPath();

    explicit PlaybackSettings(QString path = defaultPath());

    bool autoNext() const { return m_autoNext; }
    void setAutoNext(bool on);

private:
    QString m_path;
    bool m_autoNext = true;
};

} // namespace korvani
