#pragma once
// The update-information page: the version the maker publishes and the
// address of its update, each between its own marker and the end marker.

#include <QString>

namespace korvani {

struct PublishedUpdate {
    QString version; // as published; empty when the page names none
    QString address; // where the update is offered
    friend bool operator==(const PublishedUpdate&, const PublishedUpdate&) = default;
};

// What the page publishes, read as the program has always read it: with
// TextBetween, so the first marker counts and a missing marker yields what
// TextBetween yields for it.
PublishedUpdate readUpdatePage(const QString& page);

// Whether the page offers an update to a build of `runningVersion`: any
// published version other than the running one does, older ones too.
bool offersUpdate(const PublishedUpdate& published, const QString& runningVersion);

} // namespace korvani
