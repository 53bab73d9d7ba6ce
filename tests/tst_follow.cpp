// Followed series without a window: the check's schedule as a table of
// events on a fake clock, what a fetch finds new and where the viewer is, and
// the check itself against a local server.

#include "follow/FollowChecker.h"
#include "follow/FollowSchedule.h"
#include "follow/FollowedRules.h"
#include "history/History.h"
#include "support/Fixtures.h"
#include "support/ProxyEnvironment.h"
#include "support/TestHttpServer.h"

#include <QSignalSpy>

#include <atomic>
#include <QTemporaryDir>
#include <QTest>

using namespace korvani;
using namespace korvani::test;

namespace {

// Tests series following at three levels: the schedule alone, the rules that work on a plain
// entry, and the checker that ties both to a history and an HTTP page. Time is a local variable
// that each schedule or checker reads through a lambda, so an hour passes when a test adds to it
// and no test sleeps for it. Schedule cases are short texts which one interpreter turns into calls
// and compares with the expected answers. The checker tests share one server; each installs a
// handler that reads its own locals, changes those locals to alter the page, and removes the
// handler at the end.
constexpr qint64 kHour = 60 * 60 * 1000;
constexpr qint64 kMinute = 60 * 1000;

// Both the key of the followed entry in the history and the full address the server sees in a
// request, so the two must stay the same text.
const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/Followed.html");

// Reads the literals as UTF-8, so steps and codes may hold Chinese text. L({}) gives an empty
// list, which the tables use for "no codes".
QStringList L(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// Gives a missing value the word the step tables use for it. A present but empty name would come
// out as an empty text, so it can't pass for "none".
QString shown(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("none");
}

QString shown(const std::optional<qint64>& value)
{
    return value ? QString::number(*value) : QStringLiteral("none");
}

// The texts follow from the number: episode(3) has the number 2003, the title 第3集 追 and the code
// Code3xyz. The checker tests spell these codes out, so changing the pattern here means changing
// them too.
FixtureEpisode episode(int n)
{
    return {QString::number(2000 + n), QStringLiteral("第%1集 追").arg(n), QStringLiteral("kw%1").arg(n),
            QStringLiteral("Code%1xyz").arg(n)};
}

// The title is replaced so that the page's name, 追的剧, differs from 追, the name taken from an
// episode title. A test can then tell which of the two an entry holds. The result is GBK bytes,
// ready to be a response body.
QByteArray albumOf(int episodes)
{
    QVector<FixtureEpisode> list;
    for (int n = 1; n <= episodes; ++n)
        list.append(episode(n));
    return Gbk(AlbumPage(list).replace(QStringLiteral("<title>专辑</title>"), QStringLiteral("<title>追的剧</title>")));
}

} // namespace

// Qt Test runs initTestCase once before the others. A slot ending in _data is not a test itself:
// it fills the table over which its namesake runs, once for each row.
class TestFollow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void schedule_data();
    void schedule();
    void whatIsNew_data();
    void whatIsNew();
    void whereTheViewerIs();
    void seriesName_data();
    void seriesName();
    void checkFindsNewEpisodesOfTheGrownPage();
    void failedCheckShownOnItsRowAndWaitsLonger();
    void checkCalledOffForALoad();

private:
    // Lives as long as the test object, so a handler set by one test stays in force until it is
    // replaced.
    std::unique_ptr<TestHttpServer> m_server;
};

// The album's host is not a real one to reach: with the server as proxy for everything, and no
// bypass left, requests for it arrive here with their whole address.
void TestFollow::initTestCase()
{
    m_server = std::make_unique<TestHttpServer>();
    m_server->becomeProxyForEverything();
    ClearProxyBypass();
}

void TestFollow::schedule_data()
{
    // One event per step; "-> X" is what the step must answer.
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<QStringList>("steps");
    // The two hours that pass before the start-up ends don't make the series due; "until" stays
    // "none" rather than 0 until then.
    QTest::newRow("nothing before the start-up has ended, then at once")
        << FollowSchedule::kDefaultIntervalMs
        << L({"follow a", "take -> none", "until -> none", "+7200000", "take -> none", "start",
                       "until -> 0", "take -> a"});
    // The default interval is two hours, 7200000 ms. One millisecond short of it nothing is handed
    // out; the next one makes the series due, so the bound is inclusive.
    QTest::newRow("again an interval after a check that went well")
        << FollowSchedule::kDefaultIntervalMs
        << L({"follow a", "start", "take -> a", "ok a", "until -> 7200000", "+7199999", "take -> none",
                       "+1", "take -> a"});
    QTest::newRow("the interval is a setting")
        << 30 * kMinute << L({"follow a", "start", "take -> a", "ok a", "until -> 1800000"});
    // The 1000 ms asked for are raised to 60000, so a tiny setting can't make the checks run
    // without pause.
    QTest::newRow("an interval under a minute is a minute")
        << qint64(1000) << L({"follow a", "start", "take -> a", "ok a", "until -> 60000"});
    // While a is out there is no due time at all, however long it takes. Once it ends, b goes out
    // at once: the minute's gap counts from when a was taken, ten minutes ago, not from when it
    // finished.
    QTest::newRow("one series at a time")
        << FollowSchedule::kDefaultIntervalMs
        << L({"follow a", "follow b", "start", "take -> a", "+600000", "take -> none", "until -> none",
                       "ok a", "take -> b"});
    // b and c are due from the start but go out a minute apart. A failed check uses up its minute
    // just as a good one does, as c after b shows.
    QTest::newRow("at most once a minute for all series together")
        << FollowSchedule::kDefaultIntervalMs
        << L({"follow a", "follow b", "follow c", "start", "take -> a", "ok a", "until -> 60000",
                       "+59999", "take -> none", "+1", "take -> b", "fail b", "+60000", "take -> c"});
    // The series is overdue all the while, but "until" answers "none" so that no timer is set for
    // a moment when nothing may start. It goes out as soon as the load ends.
    QTest::newRow("never while a load of the viewer's runs")
        << FollowSchedule::kDefaultIntervalMs
        << L({"follow a", "start", "load on", "take -> none", "until -> none", "+7200000",
                       "take -> none", "load off", "take -> a"});
    // A check already out when the load begins may still finish and count. By then the gap is over
    // too, so the load alone holds b back.
    QTest::newRow("a load begun during a check holds back the next one")
        << FollowSchedule::kDefaultIntervalMs
        << L({"follow a", "follow b", "start", "take -> a", "load on", "ok a", "+60000", "take -> none",
                       "load off", "take -> b"});
    // Being called off leaves the wait at 7200000, where a failure would have doubled it. The
    // start of the cut-off check still counts for the gap, hence 60000 and not 0 after the load.
    QTest::newRow("a check called off for a load: due again after it, within the minute's bound")
        << FollowSchedule::kDefaultIntervalMs
        << L({"follow a", "start", "take -> a", "load on", "off a", "wait a -> 7200000", "until -> none",
                       "load off", "until -> 60000", "+60000", "take -> a"});
    // The waits run 2, 4, 8 and 16 hours; doubling again would give 32, so it stops at 24 hours,
    // 86400000 ms, and stays there. One success brings it back to 2 hours instead of halving it.
    QTest::newRow("a failure doubles the wait up to a day, a success ends it")
        << FollowSchedule::kDefaultIntervalMs
        << L({"follow a", "start", "take -> a", "fail a", "wait a -> 14400000", "until -> 14400000",
                       "+14400000", "take -> a", "fail a", "wait a -> 28800000", "+28800000", "take -> a",
                       "fail a", "wait a -> 57600000", "+57600000", "take -> a", "fail a", "wait a -> 86400000",
                       "+86400000", "take -> a", "fail a", "wait a -> 86400000", "+86400000", "take -> a", "ok a",
                       "wait a -> 7200000", "until -> 7200000"});
    // After the minute, a is still 14340000 ms away because of its failure, while b is due 7200000
    // after its success. "until" answers the nearer of the two.
    QTest::newRow("one failing series holds back no other")
        << FollowSchedule::kDefaultIntervalMs
        << L({"follow a", "follow b", "start", "take -> a", "fail a", "+60000", "take -> b", "ok b",
                       "wait b -> 7200000", "until -> 7200000"});
    // b is due when it is followed, but a was taken 1000 ms earlier, so 59000 of the minute
    // remain.
    QTest::newRow("followed later: due at once, within the minute's bound")
        << FollowSchedule::kDefaultIntervalMs
        << L({"follow a", "start", "take -> a", "ok a", "+1000", "follow b", "until -> 59000", "+59000",
                       "take -> b"});
    // Asking skips the rest of a's two hours but not the gap: 10000 ms of the minute have passed,
    // so 50000 are left.
    QTest::newRow("asked for now: due at once, within the minute's bound")
        << FollowSchedule::kDefaultIntervalMs
        << L({"follow a", "start", "take -> a", "ok a", "+10000", "now a", "until -> 50000", "+50000",
                       "take -> a"});
    // The result comes in for a series that is gone. It must be ignored, not bring the series back
    // with a new due time, so nothing is due even a day later.
    QTest::newRow("unfollowed while it is fetched")
        << FollowSchedule::kDefaultIntervalMs
        << L({"follow a", "start", "take -> a", "unfollow a", "ok a", "until -> none", "+86400000",
                       "take -> none"});
}

// Plays the steps of one row in order against one schedule. Steps that change something leave the
// answer empty; "take", "until" and "wait" fill it.
void TestFollow::schedule()
{
    QFETCH(qint64, interval);
    QFETCH(QStringList, steps);
    qint64 now = 5 * kHour; // the clock of a program started a while ago
    // The clock is captured by reference, so a "+" step moves the schedule's time with no further
    // call.
    FollowSchedule schedule([&now] { return now; }, interval);
    for (const QString& step : steps) {
        // "wait a -> 14400000" splits into the call "wait a" and the expected "14400000", and the
        // call into its verb and argument. A verb alone, such as "start", gets an empty argument,
        // as value() gives an empty text past the end.
        const QStringList parts = step.split(QStringLiteral(" -> "));
        const QStringList words = parts.first().split(QLatin1Char(' '));
        const QString verb = words.first();
        const QString arg = words.value(1);
        QString answer;
        if (verb.startsWith(QLatin1Char('+')))
            now += verb.mid(1).toLongLong();
        else if (verb == QStringLiteral("follow"))
            schedule.add(arg);
        else if (verb == QStringLiteral("unfollow"))
            schedule.remove(arg);
        else if (verb == QStringLiteral("start"))
            schedule.startUpEnded();
        else if (verb == QStringLiteral("load"))
            schedule.setLoadRunning(arg == QStringLiteral("on"));
        else if (verb == QStringLiteral("now"))
            schedule.checkNow(arg);
        else if (verb == QStringLiteral("take"))
            answer = shown(schedule.take());
        else if (verb == QStringLiteral("off"))
            schedule.interrupted(arg);
        else if (verb == QStringLiteral("ok") || verb == QStringLiteral("fail"))
            schedule.finished(arg, verb == QStringLiteral("ok"));
        else if (verb == QStringLiteral("until"))
            answer = shown(schedule.untilDue());
        else if (verb == QStringLiteral("wait"))
            answer = QString::number(schedule.waitOf(arg));
        else
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
        // A step without an arrow has nothing to compare. The failure message names the step,
        // since many steps share one table row.
        if (parts.size() > 1 && answer != parts.at(1))
            QFAIL(qPrintable(QStringLiteral("%1: got %2").arg(step, answer)));
    }
}

// Each row gives the entry before a fetch, then what the fetch lists, then the outcome.
void TestFollow::whatIsNew_data()
{
    // The codes the entry holds, whether it was fetched since following, the
    // codes a fetch lists; what that fetch finds new and what stays new.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("newBefore");
    QTest::addColumn<bool>("fetchedBefore");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("fresh");
    QTest::addColumn<QStringList>("newAfter");
    const QStringList abc = L({"a", "b", "c"});
    // b and c are missing from the entry, yet they don't count as new: the entry came from
    // following, and without an earlier fetch there is no full list to compare with.
    QTest::newRow("the first fetch after following finds nothing")
        << L({"a"}) << L({}) << false << abc << L({}) << L({});
    QTest::newRow("codes not listed before") << L({"a", "b"}) << L({}) << true << abc
                                             << L({"c"}) << L({"c"});
    QTest::newRow("nothing new") << abc << L({}) << true << abc << L({}) << L({});
    // c is listed twice but reported once. b was new before and is still listed, so it stays new
    // without being reported a second time.
    QTest::newRow("new ones stay new, each once")
        << L({"a", "b"}) << L({"b"}) << true << L({"a", "b", "c", "c"})
        << L({"c"}) << L({"b", "c"});
    // b was new but the page dropped it, so it leaves the new codes. Only d is left there, and it
    // is also the one reported.
    QTest::newRow("a new one no longer listed is no longer new")
        << L({"a", "b"}) << L({"b"}) << true << L({"a", "d"}) << L({"d"})
        << L({"d"});
}

void TestFollow::whatIsNew()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, newBefore);
    QFETCH(bool, fetchedBefore);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, fresh);
    QFETCH(QStringList, newAfter);
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
    // An invalid check time is what marks an entry as not fetched yet. The old name and the old
    // error are set so that the checks below can see them replaced and cleared.
    FollowedSeries entry{kAlbum, QStringLiteral("剧"), before, newBefore, {},
                         fetchedBefore ? when.addDays(-1) : QDateTime(), QStringLiteral("超时")};
    // The result is what this fetch found; the entry itself is updated in place. The page name has
    // spaces around it to show that they are trimmed.
    QCOMPARE(takeFetch(entry, listed, QStringLiteral(" 页名 "), when), fresh);
    QCOMPARE(entry.newCodes, newAfter);
    // The entry keeps each code once, in listed order. The repeats are taken out only now, because
    // the call above had to get the list with them in.
    listed.removeDuplicates();
    QCOMPARE(entry.codes, listed);
    QCOMPARE(entry.checkedAt, when);
    QCOMPARE(entry.name, QStringLiteral("页名"));
    QVERIFY(entry.checkError.isEmpty());
}

// Builds up one history step by step: nothing watched, a finished, c begun, d begun. After each
// step it asks where to go on and what is still unwatched.
void TestFollow::whereTheViewerIs()
{
    const FollowedSeries entry{kAlbum, QStringLiteral("剧"), L({"a", "b", "c", "d"}), L({"d"}), {}, {}, {}};
    QHash<QString, WatchedEpisode> episodes;
    QCOMPARE(codeToGoOn(entry, episodes), QStringLiteral("a"));
    QCOMPARE(furthestWatched(entry, episodes), 0);
    QCOMPARE(unwatchedNew(entry, episodes), 1);
    episodes.insert(QStringLiteral("a"), WatchedEpisode{60'000, 60'000, {}, true});
    QCOMPARE(codeToGoOn(entry, episodes), QStringLiteral("b"));
    episodes.insert(QStringLiteral("c"), WatchedEpisode{30'000, 60'000, {}, false});
    // The one begun comes before an earlier one never watched.
    QCOMPARE(codeToGoOn(entry, episodes), QStringLiteral("c"));
    // Counts the place in the list, not the episodes seen: c is third, so the answer is 3 although
    // b was never watched.
    QCOMPARE(furthestWatched(entry, episodes), 3);
    episodes.insert(QStringLiteral("d"), WatchedEpisode{10'000, 60'000, {}, false});
    // Beginning a new episode is enough to take it off the count; d is at 10 of 60 seconds and not
    // finished.
    QCOMPARE(unwatchedNew(entry, episodes), 0);
    QCOMPARE(furthestWatched(entry, episodes), 4);

    // Without a code the cut is at the first new episode, d. With one, the cut is there instead.
    // With neither, as in the entry below, it is at the last episode, so a and b give just a.
    QCOMPARE(codesBefore(entry), L({"a", "b", "c"}));
    QCOMPARE(codesBefore(entry, QStringLiteral("b")), L({"a"}));
    const FollowedSeries nothingNew{kAlbum, {}, L({"a", "b"}), {}, {}, {}, {}};
    QCOMPARE(codesBefore(nothingNew), L({"a"}));
    QCOMPARE(codesBefore(FollowedSeries{}), L({}));
    QCOMPARE(codeToGoOn(FollowedSeries{}, episodes), QString());
}

void TestFollow::seriesName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("episode number after") << QStringLiteral("长安十二时辰 第12集") << QStringLiteral("长安十二时辰");
    QTest::newRow("in brackets") << QStringLiteral("长安十二时辰【第3集】") << QStringLiteral("长安十二时辰");
    QTest::newRow("number before") << QStringLiteral("第1集 喆的旅程") << QStringLiteral("喆的旅程");
    QTest::newRow("EP") << QStringLiteral("Drama EP05") << QStringLiteral("Drama");
    QTest::newRow("plain number") << QStringLiteral("甄嬛传 76") << QStringLiteral("甄嬛传");
    // Taking the number away would leave an empty name, so the whole title is kept.
    QTest::newRow("only a number stays") << QStringLiteral("第5集") << QStringLiteral("第5集");
    QTest::newRow("no number") << QStringLiteral("纪录片") << QStringLiteral("纪录片");
}

void TestFollow::seriesName()
{
    QFETCH(QString, title);
    QFETCH(QString, name);
    QCOMPARE(seriesNameFromTitle(title), name);
}

void TestFollow::checkFindsNewEpisodesOfTheGrownPage()
{
    QTemporaryDir dir;
    History history(dir.filePath(QStringLiteral("history.sqlite")));
    // The handler reads this by reference, so raising it later makes the same address serve a
    // longer page.
    int episodes = 2;
    m_server->setHandler([&episodes](const RecordedRequest& request) {
        CannedResponse response;
        if (request.url == kAlbum)
            response.body = albumOf(episodes);
        else
            response.status = 404;
        return response;
    });
    qint64 now = 0;
    FollowChecker checker(history, FollowSettings::inMemory(FollowSchedule::kDefaultIntervalMs), [&now] { return now; });
    QSignalSpy changed(&checker, &FollowChecker::followedChanged);
    QSignalSpy found(&checker, &FollowChecker::newEpisodes);
    EpisodeRows rows;
    // One row is followed while the page lists two, so the first fetch has something it must not
    // report as new.
    rows.append(EpisodeRow{QStringLiteral("第1集 追"), QStringLiteral("Code1xyz"), QStringLiteral("2001")});
    QVERIFY(checker.follow(kAlbum, rows));
    QCOMPARE(history.followedSeries(kAlbum)->name, QStringLiteral("追"));
    m_server->clearRequests();
    checker.startUpEnded();
    // The first fetch takes the page's own name and finds nothing new, though
    // it lists more than the load did.
    QTRY_VERIFY(history.followedSeries(kAlbum)->checkedAt.isValid());
    QCOMPARE(m_server->requestsFor(kAlbum).size(), 1);
    QCOMPARE(history.followedSeries(kAlbum)->name, QStringLiteral("追的剧"));
    QCOMPARE(history.followedSeries(kAlbum)->codes, L({"Code1xyz", "Code2xyz"}));
    QVERIFY(found.isEmpty());

    // The page goes from two to four episodes. The clock moves on by the minimum gap first,
    // because even a check asked for now has to wait that long after the last one.
    episodes = 4;
    now += FollowSchedule::kMinimumGapMs;
    checker.checkNow(kAlbum);
    QTRY_COMPARE(found.size(), 1);
    QCOMPARE(found.first().at(0).toString(), kAlbum);
    QCOMPARE(found.first().at(1).toString(), QStringLiteral("追的剧"));
    const auto fresh = found.first().at(2).value<QList<EpisodeRow>>();
    QCOMPARE(fresh.size(), 2);
    QCOMPARE(fresh.first().title, QStringLiteral("第3集 追"));
    QCOMPARE(fresh.first().code, QStringLiteral("Code3xyz"));
    QCOMPARE(history.followedSeries(kAlbum)->newCodes, L({"Code3xyz", "Code4xyz"}));
    QCOMPARE(unwatchedNew(*history.followedSeries(kAlbum), history.episodes()), 2);

    // 标记之前的剧集为已看: all before the first new one.
    checker.markEarlierWatched(kAlbum);
    // Code3xyz is the first new one, so the marking ends with Code2xyz and the new episodes keep
    // no history.
    QVERIFY(history.episode(QStringLiteral("Code2xyz")) && history.episode(QStringLiteral("Code2xyz"))->finished);
    QVERIFY(!history.episode(QStringLiteral("Code3xyz")));

    checker.unfollow(kAlbum);
    QVERIFY(!checker.isFollowed(kAlbum));
    QVERIFY(!checker.schedule().untilDue());
    // The handler refers to a local of this function, so it is taken out before that local goes.
    m_server->setHandler({});
}

// Two different failures in a row, a dropped connection and then a page without episodes, must
// both set the error, lengthen the wait and leave the codes alone.
void TestFollow::failedCheckShownOnItsRowAndWaitsLonger()
{
    QTemporaryDir dir;
    History history(dir.filePath(QStringLiteral("history.sqlite")));
    bool listsNothing = false;
    m_server->setHandler([&listsNothing](const RecordedRequest&) {
        CannedResponse response;
        response.status = listsNothing ? 200 : 500;
        response.body = listsNothing ? Gbk(AlbumPage({})) : QByteArray();
        if (!listsNothing)
            response.raw = [](int) {}; // the connection closes without an answer
        return response;
    });
    qint64 now = 0;
    FollowChecker checker(history, FollowSettings::inMemory(FollowSchedule::kDefaultIntervalMs), [&now] { return now; });
    EpisodeRows rows;
    rows.append(EpisodeRow{QStringLiteral("第1集 追"), QStringLiteral("Code1xyz"), QStringLiteral("2001")});
    QVERIFY(checker.follow(kAlbum, rows));
    QSignalSpy found(&checker, &FollowChecker::newEpisodes);
    checker.startUpEnded();
    QTRY_VERIFY(!history.followedSeries(kAlbum)->checkError.isEmpty());
    QCOMPARE(checker.schedule().waitOf(kAlbum), 2 * FollowSchedule::kDefaultIntervalMs);
    // A failure is no fetch: the check time stays invalid, so the next good one would still count
    // as the first.
    QVERIFY(!history.followedSeries(kAlbum)->checkedAt.isValid());

    // A page that lists nothing (an error page) is a failure too: the codes stay.
    listsNothing = true;
    // The series now waits four hours, but asking for it makes it due once the minute is over.
    // Asking doesn't reset the wait, which the second failure doubles to eight hours.
    now += FollowSchedule::kMinimumGapMs;
    checker.checkNow(kAlbum);
    // Waits for this exact text, as an error from the first failure is already there and a mere
    // check for one would pass too early.
    QTRY_COMPARE(history.followedSeries(kAlbum)->checkError, QStringLiteral("页面没有列出剧集"));
    QCOMPARE(history.followedSeries(kAlbum)->codes, L({"Code1xyz"}));
    QCOMPARE(checker.schedule().waitOf(kAlbum), 4 * FollowSchedule::kDefaultIntervalMs);
    QVERIFY(found.isEmpty());
    m_server->setHandler({});
}

void TestFollow::checkCalledOffForALoad()
{
    QTemporaryDir dir;
    History history(dir.filePath(QStringLiteral("history.sqlite")));
    // The stalled answer is still waiting while the test goes on and changes this flag, so it is
    // atomic.
    std::atomic<bool> stall = true;
    m_server->setHandler([&stall](const RecordedRequest&) {
        CannedResponse response;
        response.body = albumOf(3);
        if (stall) {
            // Sends nothing and returns once the client has gone, so calling off the check is what
            // ends this connection.
            response.raw = [](int socket) {
                while (TestHttpServer::peerStillThere(socket, std::chrono::milliseconds(20))) {
                }
            };
        }
        return response;
    });
    qint64 now = 0;
    FollowChecker checker(history, FollowSettings::inMemory(FollowSchedule::kDefaultIntervalMs), [&now] { return now; });
    EpisodeRows rows;
    rows.append(EpisodeRow{QStringLiteral("第1集 追"), QStringLiteral("Code1xyz"), QStringLiteral("2001")});
    QVERIFY(checker.follow(kAlbum, rows));
    m_server->clearRequests();
    checker.startUpEnded();
    // Waits until the request has reached the server, so that the load interrupts a fetch truly
    // under way.
    QTRY_COMPARE(m_server->requestsFor(kAlbum).size(), 1);
    QCOMPARE(checker.schedule().running(), kAlbum);
    // The viewer's load begins: the check is called off, neither a failure
    // nor a first fetch.
    checker.setLoadRunning(true);
    QVERIFY(!checker.schedule().checking());
    QCOMPARE(checker.schedule().waitOf(kAlbum), FollowSchedule::kDefaultIntervalMs);
    QVERIFY(history.followedSeries(kAlbum)->checkError.isEmpty());
    // Cleared before the next check is asked for, or that one would stall as well.
    stall = false;
    checker.setLoadRunning(false);
    now += FollowSchedule::kMinimumGapMs;
    checker.checkNow(kAlbum);
    QTRY_VERIFY(history.followedSeries(kAlbum)->checkedAt.isValid());
    QCOMPARE(history.followedSeries(kAlbum)->codes.size(), 3);
    m_server->setHandler({});
}

// Runs without a GUI, but still with the application object and event loop that the network
// requests need.
QTEST_GUILESS_MAIN(TestFollow)
#include "tst_follow.moc"
