#pragma once
// The player pane's video as its script reports it, and the commands the
// session sends to it. Plain values: the script's reports are checked where
// they enter (PlaybackBridge), the commands where they are made (WatchSession).

#include <QtGlobal>

namespace korvani {

struct VideoState {
    qint64 positionMs = 0;
    qint64 durationMs = -1; // -1: not known yet
    bool paused = true;
    double rate = 1.0;
    double volume = 1.0;
    bool muted = false;

    friend bool operator==(const VideoState&, const VideoState&) = default;
};

struct VideoCommand {
    enum Kind { Play, Pause, Seek, Rate, Volume, Mute };
    Kind kind = Play;
    // Seek: milliseconds; Rate: times; Volume: 0 to 1; Mute: 1 silent, 0 heard
    // again at the volume it had
    double value = 0;

    friend bool operator==(const VideoCommand&, const VideoCommand&) = default;
};

// The speeds a command may ask for: what the page's video element plays
// without silencing its sound.
constexpr double kMinimumRate = 0.25;
constexpr double kMaximumRate = 4.0;

} // namespace korvani
