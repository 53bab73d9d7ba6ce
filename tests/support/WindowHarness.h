#pragma once
// What the window tests share: one local server standing in for every host,
// set up before the application exists, and a recorder that answers the
// message boxes instead of the user.

#include "TestHttpServer.h"
#include "platform/CommandLine.h"
#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QList>
#include <QStandardPaths>
#include <QTest>

namespace korvani::test {

// The server that http_proxy points at for the whole test run.
TestHttpServer& SharedServer();

// The update-information page publishing `version`, as the window checks it
// when first shown.
void PublishVersion(const QString& version);

// An album of the sample episodes, served by ServeSampleSite().
inline const QString kSampleAlbum = QStringLiteral("http://www.videosite.example/albumplay/FgpMiUUsazU.html");

// A page sent as the video site sends its pages: GB2312 (code page 936).
CannedResponse GbkPage(const QString& text);

// What every window test starts from: no requests yet, the sample album at
// kSampleAlbum, a plain page at every other address, and the update page
// publishing this build's version.
void ServeSampleSite();

// Top-level windows on screen: the main window alone, unless something opened another.
int VisibleWindowCount();

class BoxRecorder {
public:
    BoxRecorder();
    QList<BoxRequest> boxes;
    bool answerOk = false; // the answer to a question
    // A real box runs an event loop of its own while it is open; set this to
    // do the same, until what was posted before the box has run.
    bool runsEventLoop = false;

private:
    MessageBoxes::HookGuard m_guard;
};

} // namespace korvani::test

#define KORVANI_WINDOW_TEST_MAIN(TestClass)               \
    int main(int argc, char* argv[])                      \
    {                                                     \
        korvani::test::SharedServer();                    \
        QStandardPaths::setTestModeEnabled(true);         \
        QApplication app(argc, argv);                     \
        /* the test's own options are no video address */ \
        korvani::ArgumentsGuard noArguments({});          \
        TestClass test;                                   \
        return QTest::qExec(&test, argc, argv);           \
    }
