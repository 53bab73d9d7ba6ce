#pragma once
// The history as one JSON file of its own (导出观看记录 / 导入观看记录,
// --export-history / --import-history): the episodes watched with their
// positions and times, each series' settings, and the followed series,
// under a format name and a version. Reading checks the whole file before
// anything is merged: a file that is not such a file (bad JSON, another
// format or version, wrong types, values or sizes out of bounds) is refused
// with one message and changes nothing. Merging keeps everything there is:
// per episode and per series the later time wins, followed series are added.

#include "history/HistoryRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>
#include <variant>

namespace korvani {

class History;

struct HistoryFile {
    static constexpr int kVersion = 1;
    static constexpr qint64 kMaximumBytes = qint64{128} * 1024 * 1024;
    QList<std::pair<QString, WatchedEpisode>> episodes;
    QList<std::pair<QString, SeriesSettings>> series;
    QList<FollowedSeries> followed;
};

// What a merge changed.
struct HistoryMerge {
    int episodes = 0;
    int series = 0;
    int followed = 0;
};

QByteArray writeHistoryFile(const History& history);
// The file's contents, or the one message that says why it is refused.
std::variant<HistoryFile, QString> readHistoryFile(const QByteArray& bytes);
// Refused (nothing changed) when the followed series would be more than the
// history keeps.
std::variant<HistoryMerge, QString> mergeHistoryFile(History& history, const HistoryFile& file);

// The same to and from a file: an empty string, or the message to show.
QString exportHistory(const History& history, const QString& path);
std::variant<HistoryMerge, QString> importHistory(History& history, const QString& path);

} // namespace korvani
