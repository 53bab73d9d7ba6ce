#pragma once
// What the window tests share: one local server standing in for every host,
// set up before the application exists, and a recorder that answers the
// message boxes instead of the user.

#include "TestHttpServer.h"
#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QList>
#include <QTest>

namespace korvani::test {

// The server that http_proxy points at for the whole test run.
TestHttpServer& SharedServer();

class BoxRecorder {
public:
    BoxRecorder();
    QList<BoxRequest> boxes;
    bool answerOk = true; // the answer to a question

private:
    MessageBoxes::HookGuard m_guard;
};

} // namespace korvani::test

#define KORVANI_WINDOW_TEST_MAIN(TestClass)               \
    int main(int argc, char* argv[])                      \
    {                                                     \
        korvani::test::SharedServer();                    \
        QApplication app(argc, argv);                     \
        TestClass test;                                   \
        return QTest::qExec(&test, argc, argv);           \
    }
