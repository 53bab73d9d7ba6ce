/*
 * Answers the two history commands from the console: it matches the option, opens the default
 * history, exports or merges, and reports on stdout or stderr. The result is 0 on success and 1 on
 * failure.
 */
#include "program/HistoryCommand.h"

#include "follow/HistoryExchange.h"
#include "history/History.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace korvani {
namespace {

void say(std::FILE* out, const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), out);
}

} // namespace

std::optional<int> answerHistoryCommand(int argc, char* argv[])
{
    // Program name, option and file: an option given without its file is not answered here.
    if (argc != 3)
        return std::nullopt;
    const bool exporting = std::strcmp(argv[1], "--export-history") == 0;
    const bool importing = std::strcmp(argv[1], "--import-history") == 0;
    if (!exporting && !importing)
        return std::nullopt;
    // Created only once an option has matched, since Qt allows one application object at a time
    // and the nullopt paths must leave none behind.
    QCoreApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[2]);
    History history(History::defaultPath());
    if (!history.available()) {
        say(stderr, QStringLiteral("korvani: 观看记录不可用"));
        return 1;
    }
    if (exporting) {
        // An empty string means the export succeeded; otherwise it holds the reason to print.
        const QString failure = exportHistory(history, path);
        if (!failure.isEmpty()) {
            say(stderr, QStringLiteral("korvani: ") + failure);
            return 1;
        }
        say(stdout, QStringLiteral("已导出：%1 集、%2 部剧的设置、%3 部追剧 → %4")
                        .arg(history.episodes().size())
                        .arg(history.allSeries().size())
                        .arg(history.followed().size())
                        .arg(path));
        return 0;
    }
    // Holds either the merge's counts or, as a QString, the reason it was refused.
    const std::variant<HistoryMerge, QString> merged = importHistory(history, path);
    if (const QString* refused = std::get_if<QString>(&merged)) {
        say(stderr, QStringLiteral("korvani: ") + *refused);
        return 1;
    }
    // Flushed before the success line is printed.
    history.flush();
    const HistoryMerge& counts = std::get<HistoryMerge>(merged);
    say(stdout, QStringLiteral("已导入：%1 集、%2 部剧的设置、%3 部追剧")
                    .arg(counts.episodes)
                    .arg(counts.series)
                    .arg(counts.followed));
    return 0;
}

} // namespace korvani
