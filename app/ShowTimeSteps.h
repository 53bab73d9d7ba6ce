#pragma once
// What the window does once it is first on the screen, as the steps of a
// StartupSequence: the update check (and its prompt), the start pages of the
// player and the advert strip, the command line's address, the player's
// silent mode, and the context-menu entry.

#include <QString>

#include <functional>

class QWidget;

namespace korvani {

class EpisodeLoad;
class StartupSequence;
class BrowserPane;

struct ShowTimeParts {
    QWidget* window = nullptr; // the update prompt's owner
    BrowserPane* player = nullptr;
    BrowserPane* advert = nullptr;
    EpisodeLoad* load = nullptr;
    // Loads an address as the address box and its button do.
    std::function<void(const QString& address)> loadAddress;
    // The version this build compares with the published one.
    std::function<QString()> version;
};

void addShowTimeSteps(StartupSequence& sequence, const ShowTimeParts& parts);

} // namespace korvani
