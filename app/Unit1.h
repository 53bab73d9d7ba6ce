#pragma once
// The program's one window: its controls (from Unit1.ui), its three fields
// and one handler per control event. Handlers may fail by throwing; the
// connections in the constructor are the edge where failures are caught and
// shown by the default exception handler.

#include "app/ChannelBrowser.h"
#include "app/browser.h"
#include "episodes/EpisodeScan.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QTreeWidget;
class QTimer;
class QTreeWidgetItem;
namespace Ui {
class TForm1;
}

namespace korvani {

// Appends rows to an episode list in one batch with painting suspended, so a
// page of thousands of episodes goes in within milliseconds.
void addEpisodeRows(QTreeWidget* list, const EpisodeRows& rows);

class FetchJob;
class LoadIndicator;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, named as in the window description.
    Ui::TForm1& ui() const { return *m_ui; }
    QMenu* PopupMenu1 = nullptr;

    // Fields. The channel browser's two live in the ChannelBrowser that
    // carries its logic; the window names them as its own.
    QString ver; // the version this build compares with the published one
private:
    ChannelBrowser m_channels;

public:
    QPointer<TWebBrowser>& Web = m_channels.Web; // the channel browser
    QString& xiaolei = m_channels.xiaolei;       // the address the channel browser was last loaded with

    // Handlers. Each may throw; see the constructor.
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

    void SetWeb(QWidget* tab, const QString& url);
    void NewWindow3(QObject* sender, bool& cancel, const QString& url);

    // Another launch of the program handed its address over: the window comes
    // to the front and loads it as it loads a video link from a channel page.
    void playHandedOverAddress(const QString& address);
    void raiseAndActivate();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // A load has ended: rows shown, failure reported, or cancelled.
    void loadEnded();
    // The show-time sequence has run to its end or been cut short.
    void showTasksEnded();

public:
    // Cancels the running load, if any: nothing is listed or played.
    void cancelLoad();
    bool isLoading() const;

private:
    enum class LoadOutcome { Done, Failed, Cancelled };

    void connectHandlers();
    void runShowStep(const std::function<void()>& step);
    void showStepsFromStartPage();
    void showStepsFromSilentMode();
    void endShowTasks();
    void checkForUpdate(const QString& page);
    void showLoadedRows(const EpisodeRows& rows);
    void playFirstLoadedRow();
    void finishLoad(LoadOutcome outcome);
    void beginLoadDisplay();
    void endLoadDisplay();
    void playSelectedRow(const QString& address);
    void registerContextMenuEntry();
    void fillEpisodeList(const EpisodeRows& rows);
    QTreeWidgetItem* selectedRow() const;
    void play(const QString& playCode, const QString& title);
    void playVideoLink(const QString& address);
    void selectTabQuietly(int index);

    std::unique_ptr<Ui::TForm1> m_ui;
    bool m_shown = false;
    bool m_closeAfterShow = false; // an accepted update ends the program after the show-time tasks
    bool m_showTasksRunning = false;
    FetchJob* m_load = nullptr;        // the address box's load
    FetchJob* m_updateCheck = nullptr; // the show-time update check
    LoadIndicator* m_indicator = nullptr;
    QString m_loadAddress;
    QTimer* m_playFirstRow = nullptr; // active while the rows are listed and the first one is still to play
    std::function<void(LoadOutcome)> m_afterLoad; // the show-time sequence waits for its load
};

} // namespace korvani
