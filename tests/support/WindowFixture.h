#pragma once
// The start and the end every window test shares, and a barrier that lets a
// test assert that something did not happen without sleeping for it.

#include "WindowAccess.h"
#include "WindowHarness.h"

#include "app/MainWindow.h"
#include "handover/WindowClaim.h"
#include "program/Program.h"

#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QWebEngineView;

namespace korvani::test {

// Another launch of the program, from a thread of its own, while this one's
// event loop runs; what it claimed or was answered.
WindowClaim launchBeside(const QStringList& arguments);

// A runtime folder of the test's own while it lives, so that the window's
// claim and socket are this test's; the claim is taken in it.
class OwnRuntimeFolder {
public:
    OwnRuntimeFolder();
    ~OwnRuntimeFolder();
    OwnRuntimeFolder(const OwnRuntimeFolder&) = delete;
    OwnRuntimeFolder& operator=(const OwnRuntimeFolder&) = delete;

    // This process's claim on the window, in the folder.
    std::unique_ptr<QLockFile> claimWindow() const;

private:
    QTemporaryDir m_folder;
    QByteArray m_saved;
};

class WindowFixture : public QObject {
    Q_OBJECT
public:
    WindowFixture();
    ~WindowFixture() override;

protected:
    // The sample site with no requests yet and a fresh box recorder; no
    // window. A test adds its own pages after this.
    void prepareSite();
    // A new window with the given command line, shown: its show-time tasks
    // have run (or been cut short) when this returns. `lock`: as makeProgram.
    void showWindow(const QStringList& arguments = {}, std::unique_ptr<QLockFile> lock = nullptr);
    // As showWindow, then exposed, with its start's boxes and requests forgotten.
    void openWindow();
    // The window goes first, while the boxes it may raise are still recorded.
    void closeWindow();

    // Types an address into the address box, presses the button and waits
    // for the load to end.
    void load(const QString& address);
    QStringList listTitles();

    // Loads a fresh sentinel address in a pane of the test's own and waits
    // until the server has seen it. A request the program made before the
    // call has arrived by then; so has anything the event loop still had to do.
    void awaitSentinel();

    // The player pane, as the series tests drive it.
    // A script in the pane's page (its main world), and its result.
    QVariant runInPlayer(const QString& script);
    void seekTo(double seconds); // the page's video
    // Whether the server has seen `url` within `timeoutMs`.
    bool waitForRequest(const QString& url, int timeoutMs = 20000);
    // The player page that the list's `row` plays.
    QString playerFor(int row);
    // Waits until the player page of `row` reports a position. A report still
    // on its way from the page before does not count: seeking then would reach
    // a page about to be replaced.
    void playUntilReported(int row);

    WindowAccess window() { return WindowAccess(*m_form); }
    Ui::MainWindow& ui() { return window().ui(); }

    // The episode list as the user sees it: its rows, their columns (0 the
    // title, 1 the play code, 2 the item id), the selection.
    int listRowCount();
    QString listText(int row, int column = 0);
    QModelIndex listIndex(int row);
    QRect listRowRect(int row);
    QList<int> selectedListRows();
    void selectListRow(int row);

    // The program's objects as main() builds them, not shown; `lock`: the
    // window's claim on the hand-over socket.
    void makeProgram(std::unique_ptr<QLockFile> lock = nullptr);

    std::unique_ptr<BoxRecorder> m_boxes;
    std::unique_ptr<Program> m_program;
    MainWindow* m_form = nullptr; // the program's window
    // Whether the window was still open as its show-time tasks ended: an
    // accepted update closes it only afterwards, back in the event loop.
    bool m_visibleWhenShowTasksEnded = false;

private:
    std::unique_ptr<QWebEngineView> m_probe;
    int m_sentinels = 0;
};

} // namespace korvani::test
