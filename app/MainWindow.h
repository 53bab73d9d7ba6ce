#pragma once
// The program's one window: its controls (from MainWindow.ui) and one
// handler per control event. It draws and forwards what it is given: the
// viewing session (WatchSession) decides what plays, the start-up
// (StartupSequence) gets the window's show-time steps, and both outlive it.
// The channel pages are a ChannelBrowser. Handlers may fail by throwing; the
// connections in the constructor are the edge where failures are caught and
// shown by the default exception handler.

#include <QWidget>

#include <memory>
#include <optional>

class QAction;
namespace Ui {
class MainWindow;
}

namespace korvani {

class ChannelBrowser;
class EpisodeFinder;
class FetchAhead;
class FollowChecker;
class FollowedSeriesView;
class HistoryFileActions;
class EpisodeMenu;
class LoadIndicator;
class OnScreenNote;
class PlayerKeys;
class VideoWindows;
class PlaybackWatcher;
class RecentAddressCompleter;
class RefusalBar;
class StartupSequence;
class WatchSession;
namespace test {
class WindowAccess;
}

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // `updatePage`: the update page, fetched ahead of the show-time steps;
    // `followed`: the followed series and their check.
    MainWindow(WatchSession& session, StartupSequence& startup, FetchAhead& updatePage, FollowChecker& followed,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Where the small window's size and place are kept.
    static QString smallWindowPlaceFile();

    // The version this build compares with the published one.
    const QString& version() const { return m_version; }

public Q_SLOTS:
    // Says why an address from outside was refused, over the episode list.
    void showRefusal(const QString& reason);

Q_SIGNALS:
    // A load has ended: rows shown, failure reported, refused or cancelled.
    void loadEnded();
    // The show-time sequence has run to its end or been cut short.
    void showTasksEnded();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void playAddressInBox();
    void playSelectedRow();
    void offerDownload();
    void openMakerHomePage();
    void showChannelOfTab();
    void showSubCategory(const QAction* button);
    void continueWatching();
    void clearHistory();

private:
    friend class test::WindowAccess;

    void buildEpisodeList();
    void connectControls();
    void connectSession();
    void offerRecentAddresses();
    void showAddress(const QString& address);
    void showPlaying(const QString& title);
    std::optional<int> selectedRow() const;

    std::unique_ptr<Ui::MainWindow> m_ui;
    QString m_version;
    WatchSession* m_session = nullptr;
    PlaybackWatcher* m_playbackWatcher = nullptr;
    StartupSequence* m_startup = nullptr;
    LoadIndicator* m_loadIndicator = nullptr;
    RefusalBar* m_refusalBar = nullptr;
    OnScreenNote* m_note = nullptr;
    VideoWindows* m_videoWindows = nullptr;
    PlayerKeys* m_playerKeys = nullptr;
    std::unique_ptr<ChannelBrowser> m_channels;
    bool m_shown = false;
    QString m_captionTitle; // the episode the caption names

    EpisodeMenu* m_episodeMenu = nullptr;
    EpisodeFinder* m_finder = nullptr;
    RecentAddressCompleter* m_recentAddresses = nullptr;
    FollowedSeriesView* m_followed = nullptr;
    HistoryFileActions* m_historyFile = nullptr;
};

} // namespace korvani
