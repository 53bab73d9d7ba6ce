/*
 * Adds export and import of the viewing history to the menu. Each action asks chooseFile() for a
 * path, stops at an empty one, and otherwise calls exportTo() or importFrom(), which also work
 * with a path given directly. After an import the episode list and the follow checker are told,
 * since the history has changed beneath them.
 */
#include "app/HistoryFileActions.h"

#include "follow/FollowChecker.h"
#include "follow/HistoryExchange.h"
#include "history/History.h"
#include "platform/MessageBoxes.h"
#include "watch/EpisodeListModel.h"
#include "watch/WatchSession.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>

namespace korvani {
namespace {

const QString kFilter = QStringLiteral("观看记录 (*.json)");

} // namespace

// Returns a reference to a single static function, so assigning to it replaces the file dialogs
// for every later call.
HistoryFileActions::ChooseFile& HistoryFileActions::chooseFile()
{
    static ChooseFile choose = [](QWidget* parent, bool save) {
        return save ? QFileDialog::getSaveFileName(parent, QStringLiteral("导出观看记录"),
                                                   QStringLiteral("korvani-history.json"), kFilter)
                    : QFileDialog::getOpenFileName(parent, QStringLiteral("导入观看记录"), QString(), kFilter);
    };
    return choose;
}

HistoryFileActions::HistoryFileActions(QMenu* menu, QAction* before, QWidget* window, WatchSession& session,
                                       FollowChecker& followed)
    : QObject(window), m_window(window), m_session(session), m_followed(followed)
{
    m_export = new QAction(QStringLiteral("导出观看记录"), window);
    m_export->setObjectName(QStringLiteral("ExportHistory"));
    m_import = new QAction(QStringLiteral("导入观看记录"), window);
    m_import->setObjectName(QStringLiteral("ImportHistory"));
    menu->insertAction(before, m_export);
    menu->insertAction(before, m_import);
    connect(m_export, &QAction::triggered, this, [this] {
        const QString path = chooseFile()(m_window, true);
        if (!path.isEmpty())
            exportTo(path);
    });
    connect(m_import, &QAction::triggered, this, [this] {
        const QString path = chooseFile()(m_window, false);
        if (!path.isEmpty())
            importFrom(path);
    });
}

// An empty string from exportHistory() means success; otherwise it is the text to show.
void HistoryFileActions::exportTo(const QString& path)
{
    const QString failure = exportHistory(m_session.history(), path);
    MessageBoxes::showMessage(failure.isEmpty() ? QStringLiteral("观看记录已导出到 %1").arg(path) : failure);
}

void HistoryFileActions::importFrom(const QString& path)
{
    // Holds either the counts of what was merged or the reason for refusing. A refusal returns
    // before anything is told of a change.
    const std::variant<HistoryMerge, QString> merged = importHistory(m_session.history(), path);
    if (const QString* refused = std::get_if<QString>(&merged)) {
        MessageBoxes::showMessage(*refused);
        return;
    }
    // The marks, the followed series and their checks as the history now has them.
    m_session.episodes().watchedChanged();
    m_followed.followedAdded();
    const HistoryMerge& counts = std::get<HistoryMerge>(merged);
    // The counts fill the places in order: 12, 2 and 1 read as 12 episodes, settings of 2 series
    // and 1 followed series.
    MessageBoxes::showMessage(QStringLiteral("已导入：%1 集、%2 部剧的设置、%3 部追剧")
                                  .arg(counts.episodes)
                                  .arg(counts.series)
                                  .arg(counts.followed));
}

} // namespace korvani
