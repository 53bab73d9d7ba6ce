#pragma once
// The program's one window: its controls (from Unit1.ui), its three fields
// and one handler per control event. The handlers draw and forward; the
// load, the start-up and the list's rows are objects of their own
// (EpisodeLoad, StartupSequence, EpisodeListModel). Handlers may fail by
// throwing; the connections in the constructor are the edge where failures
// are caught and shown by the default exception handler.

#include "app/browser.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QMenu;
class QStandardItemModel;
namespace Ui {
class TForm1;
}

namespace korvani {

class ChannelBrowser;
class EpisodeProgress;
class History;
class PlaybackWatcher;
class EpisodeListModel;
class EpisodeLoad;
class LoadIndicator;
class StartupSequence;
namespace test {
class WindowAccess;
}

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Fields.
    QString ver;                // the version this build compares with the published one
    QPointer<TWebBrowser> Web;  // the channel browser
    QString xiaolei;            // the address the channel browser was last loaded with

    // Another launch of the program handed its address over (the window has
    // been brought to the front): loads it as a video link from a channel page.
    void playHandedOverAddress(const QString& address);

Q_SIGNALS:
    // A load has ended: rows shown, failure reported, refused or cancelled.
    void loadEnded();
    // The show-time sequence has run to its end or been cut short.
    void showTasksEnded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void FormCreate(QObject* sender);
    void FormResize(QObject* sender);
    void FormShow(QObject* sender);
    void Button1Click(QObject* sender);
    void ListView1DblClick(QObject* sender);
    void N1Click(QObject* sender);
    void N3Click(QObject* sender);
    void ToolButton21Click(QObject* sender);
    void PageControl1Change(QObject* sender);
    void ToolButton1Click(QObject* sender);
    void ToolButton17Click(QObject* sender);
    void ToolButton18Click(QObject* sender);
    void N4Click(QObject* sender); // 自动播放下一集
    void N5Click(QObject* sender); // 继续观看
    void N6Click(QObject* sender); // 清除观看记录

    void SetWeb(QWidget* tab, const QString& url);
    void NewWindow3(QObject* sender, bool& cancel, const QString& url);

private:
    friend class test::WindowAccess;

    void connectHandlers();
    void connectLoad();
    void showListedRows();
    void playFirstRow(const QString& address);
    void beginLoadDisplay();
    void endLoadDisplay();
    std::optional<int> selectedRow() const;
    void selectRow(int row);
    void playSelectedRow(const QString& address);
    void play(const QString& playCode, const QString& title);
    void playVideoLink(const QString& address);
    void selectTabQuietly(int index);
    void connectHistory();
    void playNextAfter(const QString& endedCode);
    void stepEpisode(int step);
    void offerRecentAddresses();

    std::unique_ptr<Ui::TForm1> m_ui;
    QMenu* PopupMenu1 = nullptr;
    EpisodeListModel* m_episodes = nullptr;
    EpisodeLoad* m_load = nullptr;
    StartupSequence* m_startup = nullptr;
    LoadIndicator* m_indicator = nullptr;
    // Works on Web and xiaolei above: declared after them, so it goes first.
    std::unique_ptr<ChannelBrowser> m_channels;
    bool m_shown = false;

    // What was watched: the history first, so the playing episode's
    // progress (declared after it) is saved into it before it closes.
    std::unique_ptr<History> m_history;
    std::unique_ptr<EpisodeProgress> m_progress;
    PlaybackWatcher* m_watcher = nullptr;
    QAction* N4 = nullptr;
    QAction* N5 = nullptr;
    QAction* N6 = nullptr;
    QStandardItemModel* m_recentAddresses = nullptr;
    std::optional<int> m_playingRow; // in the list as it is, for the next episode
    QString m_continueCode;          // the row 继续观看's load plays first
};

} // namespace korvani
