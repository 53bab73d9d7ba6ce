// The pace of one episode without a session, a window or a database: a
// table of events on a fake clock, against the decisions the pace reports.

#include "watch/EpisodePace.h"
#include "watch/PlayerState.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace korvani;

namespace {

// Lets every zero-time timer started so far run.
void runPendingTurns()
{
    bool done = false;
    QTimer::singleShot(0, [&done] { done = true; });
    QTRY_VERIFY(done);
}

} // namespace

class TestEpisodePace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void decisions_data();
    void decisions();
    void wakesWhereTheEndingStarts();

private:
    bool run(const QString& event);
    void record();

    qint64 m_now = 1'000'000;
    std::unique_ptr<PlayerState> m_player;
    std::unique_ptr<EpisodePace> m_pace;
    EpisodePace::Following m_following;
    QStringList m_said;
};

void TestEpisodePace::init()
{
    m_now = 1'000'000;
    m_player = std::make_unique<PlayerState>([this] { return m_now; });
    m_pace = std::make_unique<EpisodePace>(*m_player);
    m_following = {EpisodePace::NextRow{1, QStringLiteral("second")}, true, true};
    m_said.clear();
    record();
}

// What the pace decides, as short words: "card next 1", "card still 1",
// "card -", "seek 20000", "rate 1.5", "ending 60000", "keep 1.75", "next 1".
void TestEpisodePace::record()
{
    auto say = [this](const QString& word) { m_said << word; };
    connect(m_pace.get(), &EpisodePace::upNextChanged, this, [say](const EpisodePace::UpNext& upNext) {
        static const char* const kinds[] = {"-", "next", "still"};
        QString word = QStringLiteral("card ") + QLatin1String(kinds[upNext.kind]);
        if (upNext.kind != EpisodePace::UpNext::None)
            word += QStringLiteral(" %1").arg(upNext.row);
        say(word);
    });
    connect(m_pace.get(), &EpisodePace::seekDue, this, [say](qint64 ms) { say(QStringLiteral("seek %1").arg(ms)); });
    connect(m_pace.get(), &EpisodePace::rateDue, this, [say](double rate) { say(QStringLiteral("rate %1").arg(rate)); });
    connect(m_pace.get(), &EpisodePace::endingReached, this,
            [say](qint64 ms) { say(QStringLiteral("ending %1").arg(ms)); });
    connect(m_pace.get(), &EpisodePace::rateChosen, this, [say](double rate) { say(QStringLiteral("keep %1").arg(rate)); });
    connect(m_pace.get(), &EpisodePace::nextDue, this, [say](int row) { say(QStringLiteral("next %1").arg(row)); });
}

// "start RATE INTRO OUTRO" a new episode of a series with these settings;
// "series RATE INTRO OUTRO" its settings changed; "state POS DUR
// playing|paused [RATE]" a report; "wait MS" the clock moves on; "wake" the
// timer's wake-up; "end" the episode ended, and the turn after it;
// "follow none|auto off|ask off" what would follow; "user", "cancel",
// "taken"; "mark": the reports before it are the preamble.
bool TestEpisodePace::run(const QString& event)
{
    const QStringList parts = event.split(QLatin1Char(' '));
    const QString verb = parts.first();
    const auto settings = [&parts] {
        SeriesSettings series;
        series.rate = parts.value(1).toDouble();
        series.introEndMs = parts.value(2).toLongLong();
        series.outroStartMs = parts.value(3).toLongLong();
        return series;
    };
    if (verb == QLatin1String("start")) {
        m_player->startEpisode();
        m_pace->startEpisode(settings());
        m_pace->setFollowing(m_following);
    } else if (verb == QLatin1String("series")) {
        m_pace->setSeries(settings());
    } else if (verb == QLatin1String("state")) {
        m_player->report({parts.value(1).toLongLong(), parts.value(2).toLongLong(),
                          parts.value(3) != QLatin1String("playing"), parts.size() > 4 ? parts.at(4).toDouble() : 1.0,
                          1.0});
        m_pace->videoReported();
    } else if (verb == QLatin1String("wait")) {
        m_now += parts.value(1).toLongLong();
    } else if (verb == QLatin1String("wake")) {
        m_pace->checkNow();
    } else if (verb == QLatin1String("end")) {
        m_pace->ended();
        runPendingTurns();
    } else if (verb == QLatin1String("follow")) {
        if (parts.value(1) == QLatin1String("none"))
            m_following.next.reset();
        else if (parts.value(1) == QLatin1String("auto"))
            m_following.autoNext = parts.value(2) == QLatin1String("on");
        else if (parts.value(1) == QLatin1String("ask"))
            m_following.askStillWatching = parts.value(2) == QLatin1String("on");
        m_pace->setFollowing(m_following);
    } else if (verb == QLatin1String("user")) {
        m_pace->viewerActed();
    } else if (verb == QLatin1String("cancel")) {
        m_pace->cancelUpNext();
    } else if (verb == QLatin1String("taken")) {
        m_pace->upNextTaken();
    } else if (verb != QLatin1String("mark")) {
        return false;
    }
    return true;
}

void TestEpisodePace::decisions_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("decisions");
    const QString plain = QStringLiteral("start 1 -1 -1, ");
    const QString outro50 = QStringLiteral("start 1 -1 50000, ");
    const QString intro20 = QStringLiteral("start 1 20000 -1, ");
    // Three episodes ended and the next began by itself each time.
    const QString unattended = plain + QStringLiteral("end, start 1 -1 -1, end, start 1 -1 -1, end, start 1 -1 -1, ");

    // The card.
    QTest::newRow("card: shown in the last 10 s")
        << plain + QStringLiteral("state 49999 60000 paused, mark, state 50000 60000 paused") << QStringLiteral("card next 1");
    QTest::newRow("card: reached between reports, by the clock")
        << plain + QStringLiteral("state 49000 60000 playing, mark, wait 999, wake, wait 1, wake") << QStringLiteral("card next 1");
    QTest::newRow("card: a seek back out of the last 10 s hides it")
        << plain + QStringLiteral("state 55000 60000 paused, mark, state 30000 60000 paused") << QStringLiteral("card -");
    QTest::newRow("card: gone at the end, the next follows a turn later")
        << plain + QStringLiteral("state 59000 60000 paused, mark, end") << QStringLiteral("card -, next 1");
    QTest::newRow("card: none on the last row") << plain + QStringLiteral("follow none, mark, state 55000 60000 paused") << QStringLiteral("");
    QTest::newRow("card: auto-next turned off hides it")
        << plain + QStringLiteral("state 55000 60000 paused, mark, follow auto off") << QStringLiteral("card -");
    QTest::newRow("card: cancelled, nothing follows this end")
        << plain + QStringLiteral("state 55000 60000 paused, mark, cancel, end") << QStringLiteral("card -");
    QTest::newRow("card: cancelled, announced again after a seek back")
        << plain + QStringLiteral("state 55000 60000 paused, cancel, mark, state 20000 60000 paused, state 55000 60000 paused")
        << QStringLiteral("card next 1");
    QTest::newRow("card: a new episode hides it")
        << plain + QStringLiteral("state 55000 60000 paused, mark, start 1 -1 -1") << QStringLiteral("card -");
    QTest::newRow("card: before the ending, its last 10 s")
        << outro50 + QStringLiteral("state 39999 60000 paused, mark, state 40000 60000 paused") << QStringLiteral("card next 1");

    // The ending.
    QTest::newRow("ending: reached by a report")
        << outro50 + QStringLiteral("state 49000 60000 paused, mark, state 50000 60000 paused") << QStringLiteral("ending 60000");
    QTest::newRow("ending: met between reports, when the clock gets there")
        << outro50 + QStringLiteral("state 49700 60000 playing, mark, wait 200, wake, wait 100, wake") << QStringLiteral("ending 60000");
    QTest::newRow("ending: at double speed, in half the time")
        << QStringLiteral("start 2 -1 50000, state 49000 60000 playing 2, mark, wait 500, wake") << QStringLiteral("ending 60000");
    QTest::newRow("ending: a stale report ends nothing by guesswork")
        << outro50 + QStringLiteral("state 48000 60000 playing, mark, wait 2500, wake") << QStringLiteral("");
    QTest::newRow("ending: paused short of it, nothing")
        << outro50 + QStringLiteral("state 48000 60000 paused, mark, wait 5000, wake") << QStringLiteral("");
    QTest::newRow("ending: once; the real end after it is the same end")
        << outro50 + QStringLiteral("state 50000 60000 paused, end, mark, state 55000 60000 paused, end") << QStringLiteral("");
    QTest::newRow("ending: back well before it, a new end")
        << outro50 + QStringLiteral("state 50000 60000 paused, end, mark, state 10000 60000 paused, state 50000 60000 paused")
        << QStringLiteral("ending 60000");
    QTest::newRow("ending: beyond the episode's length, the real end counts")
        << outro50 + QStringLiteral("mark, state 44999 45000 paused, end") << QStringLiteral("card next 1, card -, next 1");
    QTest::newRow("ending: an episode more than twice as long ignores it")
        << outro50 + QStringLiteral("mark, state 100000 120000 paused") << QStringLiteral("");

    // Unattended episodes.
    QTest::newRow("unattended: three begin by themselves")
        << plain + QStringLiteral("end, start 1 -1 -1, end, start 1 -1 -1, mark, end") << QStringLiteral("next 1");
    QTest::newRow("unattended: the fourth waits for the question") << unattended + QStringLiteral("mark, end") << QStringLiteral("card still 1");
    QTest::newRow("unattended: no card before the end that waits")
        << unattended + QStringLiteral("mark, state 55000 60000 paused") << QStringLiteral("");
    QTest::newRow("unattended: a key starts the count again") << unattended + QStringLiteral("user, mark, end") << QStringLiteral("next 1");
    QTest::newRow("unattended: the announced row taken starts it again") << unattended + QStringLiteral("taken, mark, end") << QStringLiteral("next 1");
    QTest::newRow("unattended: the viewer seen in the last 10 s brings the card")
        << unattended + QStringLiteral("state 55000 60000 paused, mark, user") << QStringLiteral("card next 1");
    QTest::newRow("unattended: not asked when turned off") << unattended + QStringLiteral("follow ask off, mark, end") << QStringLiteral("next 1");
    QTest::newRow("unattended: a new episode keeps the count") << unattended + QStringLiteral("start 1 -1 -1, mark, end") << QStringLiteral("card still 1");

    // The opening, once the length is known.
    QTest::newRow("intro: skipped from the start")
        << intro20 + QStringLiteral("mark, state 0 -1 playing, state 0 60000 playing, state 500 60000 playing") << QStringLiteral("seek 20000");
    QTest::newRow("intro: a resume point further in wins") << intro20 + QStringLiteral("mark, state 30000 60000 playing") << QStringLiteral("");
    QTest::newRow("intro: a resume point short of it, skipped")
        << intro20 + QStringLiteral("mark, state 15000 60000 playing") << QStringLiteral("seek 20000");
    QTest::newRow("intro: an episode shorter than the opening plays whole")
        << intro20 + QStringLiteral("mark, state 0 3000 playing") << QStringLiteral("card next 1");
    QTest::newRow("intro: beyond the ending's start, not skipped")
        << QStringLiteral("start 1 40000 30000, mark, state 0 60000 playing") << QStringLiteral("");

    // The series' speed on the page.
    QTest::newRow("speed: the page at another, told the series'")
        << QStringLiteral("start 1.5 -1 -1, mark, state 0 60000 playing 1") << QStringLiteral("rate 1.5");
    QTest::newRow("speed: settled once the page plays at it")
        << QStringLiteral("start 1.5 -1 -1, mark, state 0 60000 playing 1, state 0 60000 playing 1.5, state 0 60000 playing 1.5")
        << QStringLiteral("rate 1.5");
    QTest::newRow("speed: a report from before the command is not the viewer's")
        << QStringLiteral("start 1 -1 -1, state 0 60000 playing 1, series 1.5 -1 -1, mark, state 1000 60000 playing 1") << QStringLiteral("rate 1.5");
    QTest::newRow("speed: the viewer's own, once settled, kept")
        << QStringLiteral("start 1 -1 -1, state 0 60000 playing 1, mark, state 1000 60000 playing 1.75") << QStringLiteral("keep 1.75");
    QTest::newRow("speed: the viewer's beyond the bounds, kept at them")
        << QStringLiteral("start 1 -1 -1, state 0 60000 playing 1, mark, state 1000 60000 playing 3, state 1000 60000 playing 0.25")
        << QStringLiteral("keep 2, keep 0.5");
    QTest::newRow("speed: the viewer's, then a second change, both kept")
        << QStringLiteral("start 1 -1 -1, state 0 60000 playing 1, mark, state 1000 60000 playing 1.5, series 1.5 -1 -1, "
                          "state 2000 60000 playing 1.25")
        << QStringLiteral("keep 1.5, keep 1.25");
}

void TestEpisodePace::decisions()
{
    QFETCH(QString, events);
    QFETCH(QString, decisions);
    for (const QString& event : events.split(QStringLiteral(", "))) {
        QVERIFY2(run(event), qPrintable(event));
        if (event == QLatin1String("mark"))
            m_said.clear();
    }
    QCOMPARE(m_said.join(QStringLiteral(", ")), decisions);
}

void TestEpisodePace::wakesWhereTheEndingStarts()
{
    // The timer is asked for the wait to the next rule that applies, in the
    // video's time at its speed; nothing while paused or stale.
    QVERIFY(run(QStringLiteral("start 1 -1 50000")));
    QVERIFY(run(QStringLiteral("state 10000 60000 playing")));
    QCOMPARE(m_pace->wakeInMs(), std::optional<qint64>(30'000)); // the card, 10 s before the ending
    QVERIFY(run(QStringLiteral("state 45000 60000 playing 2")));
    QCOMPARE(m_pace->wakeInMs(), std::optional<qint64>(2'500)); // the ending, at double speed
    QVERIFY(run(QStringLiteral("state 45000 60000 paused")));
    QCOMPARE(m_pace->wakeInMs(), std::nullopt);
    QVERIFY(run(QStringLiteral("state 45000 60000 playing")));
    QVERIFY(run(QStringLiteral("wait 1600")));
    QVERIFY(run(QStringLiteral("wake")));
    QCOMPARE(m_pace->wakeInMs(), std::nullopt);
}

QTEST_GUILESS_MAIN(TestEpisodePace)
#include "tst_episodepace.moc"
