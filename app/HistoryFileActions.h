#pragma once
// 导出观看记录 and 导入观看记录 in the list's menu: the history written to,
// or merged from, a JSON file the viewer chooses (follow/HistoryExchange);
// the outcome, or why a file was refused, in one message.

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace korvani {

class FollowChecker;
class WatchSession;

class HistoryFileActions : public QObject {
    Q_OBJECT
public:
    // The file to write (`save`) or read; empty: none chosen. Tests put their own.
    using ChooseFile = std::function<QString(QWidget* parent, bool save)>;
    static ChooseFile& chooseFile();

    HistoryFileActions(QMenu* menu, QAction* before, QWidget* window, WatchSession& session, FollowChecker& followed);

    QAction* exportAction() const { return m_export; }
    QAction* importAction() const { return m_import; }

    void exportTo(const QString& path);
    void importFrom(const QString& path);

private:
    QWidget* m_window;
    WatchSession& m_session;
    FollowChecker& m_followed;
    QAction* m_export;
    QAction* m_import;
};

} // namespace korvani
