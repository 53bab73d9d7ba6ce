#pragma once
// One load measured step by step: decoding straight to UTF-8, the scans and the
// rows going into the list, each against its floor, the whole against the
// Python scraper.

#include <QByteArray>
#include <QTreeWidget>
#include <QWidget>

namespace korvani::bench {

// The list, set up as the window sets up its own.
struct EpisodeList {
    QWidget window;
    QTreeWidget* list = nullptr;
    EpisodeList();
};

void measureLoad(const char* name, const QByteArray& gbk, int repeats, int baselineTimeout, EpisodeList& view);

} // namespace korvani::bench
