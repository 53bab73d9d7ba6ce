/*
 * Runs the program's window inside a test, against the shared local server. A test prepares the
 * site, shows the window, drives it through its controls or the player's page, and closes it
 * again. The Program object owns the window and m_form merely points into it, so the two are set
 * and dropped together. Waits turn the event loop until a signal or a recorded request arrives,
 * since the window lives in the test's own thread.
 */
#include "WindowFixture.h"

#include "app/PlaybackWatcher.h"
#include "episodes/PlayerAddress.h"
#include "watch/EpisodeListModel.h"
#include "watch/PlaybackSettings.h"
#include "history/History.h"
#include "platform/CommandLine.h"
#include "ui_MainWindow.h"

#include <QAbstractItemView>
#include <QEventLoop>
#include <QFile>
#include <QItemSelectionModel>
#include <QLockFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>

namespace korvani::test {

// The claim runs in a second thread while this one keeps its event loop turning, so a window
// already open here can still respond to the launch.
WindowClaim launchBeside(const QStringList& arguments)
{
    WindowClaim claim;
    QEventLoop loop;
    std::unique_ptr<QThread> launch(QThread::create([&] { claim = claimWindowOrHandOver(arguments); }));
    // The loop belongs to this thread, so quit is queued and a launch that finishes before exec()
    // is not missed.
    QObject::connect(launch.get(), &QThread::finished, &loop, &QEventLoop::quit);
    launch->start();
    loop.exec();
    // The finished signal comes shortly before the thread has really ended, and a QThread must not
    // be destroyed while it runs.
    launch->wait();
    return claim;
}

OwnRuntimeFolder::OwnRuntimeFolder() : m_saved(qgetenv("XDG_RUNTIME_DIR"))
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder.path()));
}

OwnRuntimeFolder::~OwnRuntimeFolder()
{
    qputenv("XDG_RUNTIME_DIR", m_saved);
}

std::unique_ptr<QLockFile> OwnRuntimeFolder::claimWindow() const
{
    return claimWindowOrHandOver({}).lock;
}

WindowFixture::WindowFixture() = default;
WindowFixture::~WindowFixture() = default;

void WindowFixture::prepareSite()
{
    ServeSampleSite();
    m_boxes = std::make_unique<BoxRecorder>();
    // Each test starts with nothing watched and the settings as shipped.
    QFile::remove(History::defaultPath());
    // These two hold SQLite's write-ahead log and its index; left behind, they would lie beside
    // the next test's new database.
    QFile::remove(History::defaultPath() + QStringLiteral("-wal"));
    QFile::remove(History::defaultPath() + QStringLiteral("-shm"));
    QFile::remove(PlaybackSettings::defaultPath());
}

void WindowFixture::showWindow(const QStringList& arguments, std::unique_ptr<QLockFile> lock)
{
    // The recorder is missing when prepareSite was not called, or after closeWindow.
    if (!m_boxes)
        m_boxes = std::make_unique<BoxRecorder>();
    // Lives until this function returns, so the arguments stand while the program is built and its
    // show tasks run.
    ArgumentsGuard commandLine(arguments);
    makeProgram(std::move(lock));
    QSignalSpy ended(m_form, &MainWindow::showTasksEnded);
    m_visibleWhenShowTasksEnded = false;
    // Notes visibility at the moment of the signal; by the time the wait below notices it, the
    // window may have changed.
    connect(m_form, &MainWindow::showTasksEnded, this, [this] { m_visibleWhenShowTasksEnded = m_form->isVisible(); });
    m_form->show();
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
}

void WindowFixture::openWindow()
{
    showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
    // Boxes and requests from the opening itself are dropped, so a test counts just its own.
    m_boxes->boxes.clear();
    SharedServer().clearRequests();
}

void WindowFixture::makeProgram(std::unique_ptr<QLockFile> lock)
{
    // The old program is destroyed before the new one is built, so two never exist at once. The
    // pointer is cleared first because its window goes with the old program.
    m_form = nullptr;
    m_program.reset();
    m_program = std::make_unique<Program>(std::move(lock));
    m_form = &m_program->window();
}

void WindowFixture::closeWindow()
{
    m_form = nullptr;
    m_program.reset();
    m_probe.reset();
    // The recorder goes last, so it is still there while the window is torn down.
    m_boxes.reset();
}

void WindowFixture::load(const QString& address)
{
    ui().addressBox->setText(address);
    // The spy stands before the click, so a load that ends at once is still seen.
    QSignalSpy ended(m_form, &MainWindow::loadEnded);
    QTest::mouseClick(ui().playButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
}

QStringList WindowFixture::listTitles()
{
    QStringList titles;
    for (int i = 0; i < listRowCount(); ++i)
        titles << listText(i);
    return titles;
}

int WindowFixture::listRowCount()
{
    return ui().episodeList->model()->rowCount();
}

QString WindowFixture::listText(int row, int column)
{
    return listIndex(row).siblingAtColumn(column).data().toString();
}

QModelIndex WindowFixture::listIndex(int row)
{
    return ui().episodeList->model()->index(row, 0);
}

QRect WindowFixture::listRowRect(int row)
{
    return ui().episodeList->visualRect(listIndex(row));
}

// A row counts when all its columns are selected; the order is the selection model's, not sorted.
QList<int> WindowFixture::selectedListRows()
{
    QList<int> rows;
    for (const QModelIndex& index : ui().episodeList->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

void WindowFixture::selectListRow(int row)
{
    ui().episodeList->setCurrentIndex(listIndex(row));
}

// Sends a request from a separate view and waits until the server has recorded it. The number
// makes each address new, as a repeated one would already be in the record and end the wait at
// once.
void WindowFixture::awaitSentinel()
{
    if (!m_probe)
        m_probe = std::make_unique<QWebEngineView>();
    const QString sentinel = QStringLiteral("http://sentinel.example/%1").arg(++m_sentinels);
    m_probe->load(QUrl(sentinel));
    QTRY_VERIFY(!SharedServer().requestsFor(sentinel).isEmpty());
}

QVariant WindowFixture::runInPlayer(const QString& script)
{
    QVariant result;
    // A separate flag is needed because a script without a value also leaves `result` invalid.
    bool done = false;
    ui().playerPane->page()->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning() << "no answer from" << script;
    return result;
}

// The page must already hold a video element; the first one is moved.
void WindowFixture::seekTo(double seconds)
{
    runInPlayer(QStringLiteral("document.querySelector('video').currentTime = %1").arg(seconds));
}

// A request recorded before the call counts too, so clear the record first when a new one is
// meant.
bool WindowFixture::waitForRequest(const QString& url, int timeoutMs)
{
    return QTest::qWaitFor([&] { return !SharedServer().requestsFor(url).isEmpty(); }, timeoutMs);
}

QString WindowFixture::playerFor(int row)
{
    return playerAddress(window().episodes().playCode(row));
}

void WindowFixture::playUntilReported(int row)
{
    const QUrl page(playerFor(row));
    QSignalSpy progress(&window().watcher(), &PlaybackWatcher::progressed);
    // Reports are matched by their page address, so late ones from the episode being left do not
    // end the wait.
    const auto fromPage = [&] {
        return std::any_of(progress.cbegin(), progress.cend(),
                           [&](const QList<QVariant>& report) { return report.at(2).toUrl() == page; });
    };
    QVERIFY2(QTest::qWaitFor(fromPage, 20000), qPrintable(page.toString()));
}

} // namespace korvani::test
