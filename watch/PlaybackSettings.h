#pragma once
// How the viewer likes to watch, remembered between runs in settings.ini in
// the user's configuration folder: whether the next episode plays by itself
// when one ends, and whether to ask if anyone is still watching before an
// episode begins unattended (both on unless turned off), and whether the
// list shows one row per episode (off unless turned on). Read when made,
// written at once on every change. A file in any other form is ignored (see
// SettingsFile): the defaults hold.

#include <QString>

#include <memory>

namespace korvani {

class SettingsFile;

class PlaybackSettings {
public:
    // $XDG_CONFIG_HOME/Korvani/settings.ini
    static QString defaultPath();

    explicit PlaybackSettings(QString path = defaultPath());
    ~PlaybackSettings();
    PlaybackSettings(const PlaybackSettings&) = delete;
    PlaybackSettings& operator=(const PlaybackSettings&) = delete;

    bool autoNext() const { return m_autoNext; }
    void setAutoNext(bool on);
    bool askStillWatching() const { return m_askStillWatching; }
    void setAskStillWatching(bool on);
    bool oneRowPerEpisode() const { return m_oneRowPerEpisode; }
    void setOneRowPerEpisode(bool on);

private:
    void write(const QString& key, bool on);

    std::unique_ptr<SettingsFile> m_file;
    bool m_autoNext = true;
    bool m_askStillWatching = true;
    bool m_oneRowPerEpisode = false;
};

} // namespace korvani
