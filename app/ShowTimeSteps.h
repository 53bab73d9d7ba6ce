#pragma once
// What the window does as it first comes up, as the steps of a
// StartupSequence: the update check (and its prompt), the start pages of the
// player and the advert strip, the command line's address, the player's
// silent mode, and the context-menu entry. They begin once the window is
// built, before it shows; a box a step opens waits until the window is on
// the screen.

#include <QString>

#include <functional>

class QWidget;

namespace korvani {

class EpisodeLoad;
class FetchAhead;
class StartupSequence;
class BrowserPane;

struct ShowTimeParts {
    QWidget* window = nullptr; // the update prompt's owner
    BrowserPane* player = nullptr;
    BrowserPane* advert = nullptr;
    EpisodeLoad* load = nullptr;
    // Loads an address as the address box and its button do.
    std::function<void(const QString& address)> loadAddress;
    // Puts an address into the address box, loading nothing.
    std::function<void(const QString& address)> showAddress;
    // The version this build compares with the published one.
    std::function<QString()> version;
    // The update page, fetched ahead by fetchAheadOfShowTime.
    FetchAhead* updatePage = nullptr;
};

// Starts, while the window is still being built, the fetches of the update
// page and of the command line's album; each outcome waits unseen for its
// step, and is thrown away when the sequence ends before that step.
void fetchAheadOfShowTime(FetchAhead& updatePage, EpisodeLoad& load);

void addShowTimeSteps(StartupSequence& sequence, const ShowTimeParts& parts);

} // namespace korvani
