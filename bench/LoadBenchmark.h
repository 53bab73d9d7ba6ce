#pragma once
// One load measured step by step: decoding straight to UTF-8, the scans and the
// rows going into the list, each against its floor, the whole against the
// Python scraper.

#include "app/EpisodeListView.h"
#include "watch/EpisodeFilterModel.h"
#include "watch/EpisodeListModel.h"

#include <QByteArray>
#include <QWidget>

namespace korvani::bench {

// The list, set up as the window sets up its own.
struct EpisodeList {
    QWidget window;
    EpisodeListView* list = nullptr;
    EpisodeListModel* model = nullptr;
    EpisodeFilterModel* shown = nullptr; // what the list shows, as in the window
    EpisodeList();
    // Rows in, drawn, as the window lists them.
    void show(EpisodeRows rows);
    void clear();
};

void measureLoad(const char* name, const QByteArray& gbk, int repeats, int baselineTimeout, EpisodeList& view);

// A page of 100,000 rows (the most one page may list) handed to the list:
// the time up to the list's first paint, and the memory the rows take.
void measureFullList(const QByteArray& gbk, int repeats, EpisodeList& view);

} // namespace korvani::bench
