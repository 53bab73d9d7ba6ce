// The show-time steps' rules without a window: order, waiting, the end of
// the sequence on a failing step, and an accepted update; and the update
// page read on its own.

#include "app/StartupSequence.h"
#include "platform/MessageBoxes.h"
#include "support/WindowHarness.h"
#include "text/UpdateCheck.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <stdexcept>

using namespace korvani;
using namespace korvani::test;

// The updatePage table keeps this type in a column and QFETCH reads it back through the meta-type
// system, which knows the type by this declaration. It must stand outside any namespace, hence the
// full name.
Q_DECLARE_METATYPE(korvani::PublishedUpdate)

namespace {

// The table carries these values as int and the second step casts them back, so a new value needs
// both a row in stepRules_data() and a case in the switch of stepRules().
enum class How { Next, NextLater, Stop, Throw, ThrowInRest, NextTwice, AcceptUpdate };

} // namespace

class TestStartupSequence : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stepRules_data();
    void stepRules();
    void aStepThatWaitsHoldsTheNext();
    void runsOnce();
    void updatePage_data();
    void updatePage();
};

void TestStartupSequence::stepRules_data()
{
    // The three steps write "1", "2" and "3" as they run, so "12" means that the second step ended
    // the sequence and "123" that the third still ran.
    QTest::addColumn<int>("how");         // how the second of three steps ends
    QTest::addColumn<QString>("ran"); // the steps that ran
    QTest::addColumn<int>("boxes");
    QTest::addColumn<bool>("closeRequested");

    QTest::newRow("next") << static_cast<int>(How::Next) << QStringLiteral("123") << 0 << false;
    QTest::newRow("next, after a turn") << static_cast<int>(How::NextLater) << QStringLiteral("123") << 0 << false;
    // A plain stop and a thrown exception both end at "12"; the box count tells them apart, 0 here
    // against 1 for the two throwing rows.
    QTest::newRow("stop") << static_cast<int>(How::Stop) << QStringLiteral("12") << 0 << false;
    QTest::newRow("throws") << static_cast<int>(How::Throw) << QStringLiteral("12") << 1 << false;
    QTest::newRow("throws while finishing") << static_cast<int>(How::ThrowInRest) << QStringLiteral("12") << 1 << false;
    // A repeated next() must not start anything again: a second run of the third step would give
    // "1233".
    QTest::newRow("says next twice") << static_cast<int>(How::NextTwice) << QStringLiteral("123") << 0 << false;
    // The remaining steps still run; the end asks for the program's end.
    QTest::newRow("accepted update") << static_cast<int>(How::AcceptUpdate) << QStringLiteral("123") << 0 << true;
}

void TestStartupSequence::stepRules()
{
    QFETCH(int, how);
    QFETCH(QString, ran);
    QFETCH(int, boxes);
    QFETCH(bool, closeRequested);

    BoxRecorder recorder;
    StartupSequence sequence;
    QString steps;
    sequence.addStep(QStringLiteral("first"), [&](const StartupSequence::StepDone& done) {
        steps += QLatin1Char('1');
        done.next();
    });
    sequence.addStep(QStringLiteral("second"), [&](const StartupSequence::StepDone& done) {
        steps += QLatin1Char('2');
        switch (static_cast<How>(how)) {
        case How::Next:
            done.next();
            break;
        case How::NextLater:
            // The reference is only sure to be valid during the step's call, so the lambda takes
            // its own copy. The queued call runs once QTRY_COMPARE below turns the event loop.
            QMetaObject::invokeMethod(&sequence, [done] { done.next(); }, Qt::QueuedConnection);
            break;
        case How::Stop:
            done.stop();
            break;
        case How::Throw:
            throw std::runtime_error("step failed");
        case How::ThrowInRest:
            // Here the step has already said next when the exception comes, out of the function
            // handed over with it. The sequence must still end there, with a box and without the
            // third step.
            done.next([] { throw std::runtime_error("step failed"); });
            break;
        case How::NextTwice:
            done.next();
            done.next();
            break;
        case How::AcceptUpdate:
            // This has to come before next(), which can run the remaining steps and emit ended
            // before it returns; a later request would miss the signal's argument.
            sequence.closeWhenEnded();
            done.next();
            break;
        }
    });
    sequence.addStep(QStringLiteral("third"), [&](const StartupSequence::StepDone& done) {
        steps += QLatin1Char('3');
        done.next();
    });
    // A spy records only what is emitted after its construction, and most rows may end within
    // run() itself, so it is set up first.
    QSignalSpy ended(&sequence, &StartupSequence::ended);
    sequence.run();
    // Turning the event loop is needed for the row whose next() is queued. On a timeout the macro
    // leaves the function, so first() below never meets an empty list.
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().toBool(), closeRequested);
    QCOMPARE(steps, ran);
    QCOMPARE(recorder.boxes.size(), boxes);
    QVERIFY(!sequence.isRunning());
    // Nothing more happens afterwards.
    QCoreApplication::processEvents();
    // A second ending or a further step started by the repeated next() could arrive through the
    // event loop; after the turn above it would show in these two checks.
    QCOMPARE(ended.size(), 1);
    QCOMPARE(steps, ran);
}

void TestStartupSequence::aStepThatWaitsHoldsTheNext()
{
    StartupSequence sequence;
    // The handle is copied out of the step and used after the step's function has returned, which
    // is how a step waits for something outside itself.
    std::optional<StartupSequence::StepDone> waiting;
    bool secondRan = false;
    sequence.addStep(QStringLiteral("waits"), [&](const StartupSequence::StepDone& done) { waiting = done; });
    sequence.addStep(QStringLiteral("next"), [&](const StartupSequence::StepDone& done) {
        secondRan = true;
        done.next();
    });
    QSignalSpy ended(&sequence, &StartupSequence::ended);
    sequence.run();
    QCoreApplication::processEvents();
    QVERIFY(sequence.isRunning());
    QVERIFY(!secondRan);
    // The rest happens inside this call: the second step runs and ended is emitted before it
    // returns, so the checks below need no event loop.
    waiting->next();
    QVERIFY(secondRan);
    QCOMPARE(ended.size(), 1);
    // A late word from a step that has finished changes nothing.
    waiting->stop();
    QCOMPARE(ended.size(), 1);
}

void TestStartupSequence::runsOnce()
{
    StartupSequence sequence;
    int runs = 0;
    sequence.addStep(QStringLiteral("count"), [&](const StartupSequence::StepDone& done) {
        ++runs;
        done.next();
    });
    sequence.run();
    // The step has already said next() by now, so this asks for a finished sequence to be started
    // again, not for one that still waits. The count must stay at 1.
    sequence.run();
    QCOMPARE(runs, 1);
}

// With its ###, the version marker is 16 characters long and the address marker 17. The expected
// values count a missing marker as found at -1, so reading starts at index 15 or 16. In
// "0123456789012345678.2###" that gives "5678.2" and "678.2". In the older-version row only the
// address marker is missing, and index 16 is where "1.0" begins, so the address becomes "1.0" too.
void TestStartupSequence::updatePage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<PublishedUpdate>("published");
    QTest::addColumn<bool>("offered"); // to this build, 1.1

    const QString address = QStringLiteral("http://www.trelvane.example/download.html");
    // A value runs from its marker to the next ###; the tags around it play no part. This row's
    // version equals the build's, so nothing is offered even though an address is present.
    QTest::newRow("both, the same version")
        << QStringLiteral("<p>Korvani无广告播放器###1.1###</p><p>Korvani无广告更新地址###%1###</p>").arg(address)
        << PublishedUpdate{QStringLiteral("1.1"), address} << false;
    QTest::newRow("both, a newer version")
        << QStringLiteral("Korvani无广告播放器###1.2###Korvani无广告更新地址###%1###").arg(address)
        << PublishedUpdate{QStringLiteral("1.2"), address} << true;
    // Any other version is offered, an older one too.
    QTest::newRow("an older version") << QStringLiteral("Korvani无广告播放器###1.0###")
                                      << PublishedUpdate{QStringLiteral("1.0"), QStringLiteral("1.0")} << true;
    // Nothing can be read, so both fields are empty, and an empty version differs from "1.1" and
    // therefore counts as an offer.
    QTest::newRow("empty page") << QString() << PublishedUpdate{} << true;
    QTest::newRow("empty version") << QStringLiteral("Korvani无广告播放器######") << PublishedUpdate{} << true;
    // The first occurrence of a marker counts.
    QTest::newRow("markers twice")
        << QStringLiteral("Korvani无广告播放器###1.1###Korvani无广告播放器###9.9###"
                          "Korvani无广告更新地址###http://a.example/###Korvani无广告更新地址###http://b.example/###")
        << PublishedUpdate{QStringLiteral("1.1"), QStringLiteral("http://a.example/")} << false;
    // Without its marker, text is read from the marker's length onwards, as
    // the program has always read it.
    QTest::newRow("version marker missing")
        << QStringLiteral("0123456789012345678.2###")
        << PublishedUpdate{QStringLiteral("5678.2"), QStringLiteral("678.2")} << true;
    // Without a closing ### the value is empty, not the rest of the page: "1.1" is lost here, and
    // the update is offered although the page names this very version.
    QTest::newRow("end marker missing") << QStringLiteral("Korvani无广告播放器###1.1")
                                        << PublishedUpdate{QString(), QString()} << true;
}

void TestStartupSequence::updatePage()
{
    QFETCH(QString, page);
    QFETCH(PublishedUpdate, published);
    QFETCH(bool, offered);

    const PublishedUpdate read = readUpdatePage(page);
    QCOMPARE(read.version, published.version);
    QCOMPARE(read.address, published.address);
    QCOMPARE(offersUpdate(read, QStringLiteral("1.1")), offered);
}

// Written out because the tests need a QApplication that lives through the whole run, for the
// queued next() and the event turns. qExec returns the number of failed tests, which becomes the
// exit code.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TestStartupSequence test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startupsequence.moc"
