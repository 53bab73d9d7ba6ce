// One load's states and events, without a window: every event in every
// state, then the real path through a fetch and the first row's turn.

#include "watch/EpisodeLoad.h"
#include "support/Fixtures.h"
#include "support/TestHttpServer.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>

#include <memory>

using namespace korvani;
using namespace korvani::test;

Q_DECLARE_METATYPE(korvani::EpisodeLoad::State)

namespace {

const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/FgpMiUUsazU.html");
const QString kOtherAlbum = QStringLiteral("http://www.videosite.example/albumplay/Other.html");
const QString kBadForm = QStringLiteral("http://www.videosite.example/nothing-here");

enum class Event { StartGood, StartEmpty, StartBadForm, Cancel, SomeRows, NoRows, Failure, FirstRowTurn, RowChosen };

EpisodeRows twoRows()
{
    return {{QStringLiteral("第1集"), QStringLiteral("c1"), QStringLiteral("1")},
            {QStringLiteral("第2集"), QStringLiteral("c2"), QStringLiteral("2")}};
}

// What the load says, in order, as short words.
class Recorder {
public:
    explicit Recorder(EpisodeLoad& load)
    {
        QObject::connect(&load, &EpisodeLoad::listCleared, [this] { said << QStringLiteral("cleared"); });
        QObject::connect(&load, &EpisodeLoad::refused, [this] { said << QStringLiteral("refused"); });
        QObject::connect(&load, &EpisodeLoad::fetchStarted,
                         [this](const QString& address) { said << QStringLiteral("fetching ") + address; });
        QObject::connect(&load, &EpisodeLoad::fetchEnded, [this] { said << QStringLiteral("fetch ended"); });
        QObject::connect(&load, &EpisodeLoad::listed,
                         [this](const EpisodeRows& rows) { said << QStringLiteral("listed %1").arg(rows.size()); });
        QObject::connect(&load, &EpisodeLoad::firstRowDue,
                         [this](const QString& address) { said << QStringLiteral("first row by ") + address; });
        QObject::connect(&load, &EpisodeLoad::failed, [this] { said << QStringLiteral("failed"); });
        QObject::connect(&load, &EpisodeLoad::cancelledByViewer, [this] { said << QStringLiteral("given back"); });
        QObject::connect(&load, &EpisodeLoad::ended, [this](EpisodeLoad::Outcome outcome) {
            static const char* const names[] = {"Done", "Refused", "Failed", "Cancelled"};
            said << QStringLiteral("ended ") + QLatin1String(names[static_cast<int>(outcome)]);
        });
    }
    QStringList said;
};

// What a load of the sample album reports, from its start to its end.
QStringList wholeLoadOf(const QString& address)
{
    return {QStringLiteral("cleared"), QStringLiteral("fetching ") + address, QStringLiteral("fetch ended"),
            // an album lists each episode twice: by its title and by its kw
            QStringLiteral("listed %1").arg(2 * SampleEpisodes().size()), QStringLiteral("first row by ") + address,
            QStringLiteral("ended Done")};
}

void raise(EpisodeLoad& load, Event event)
{
    switch (event) {
    case Event::StartGood:
        load.start(kOtherAlbum);
        break;
    case Event::StartEmpty:
        load.start(QString());
        break;
    case Event::StartBadForm:
        load.start(kBadForm);
        break;
    case Event::Cancel:
        load.cancel();
        break;
    case Event::SomeRows:
        load.rowsArrived(twoRows());
        break;
    case Event::NoRows:
        load.rowsArrived({});
        break;
    case Event::Failure:
        load.fetchFailed(QStringLiteral("无法打开"));
        break;
    case Event::FirstRowTurn:
        load.firstRowTurn();
        break;
    case Event::RowChosen:
        load.rowChosen();
        break;
    }
}

} // namespace

class TestEpisodeLoad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyEventInEveryState_data();
    void everyEventInEveryState();
    void addressToPlayBy();
    void whatWaitsForTheLoadGoesOnFirst();
    void firstRowPlaysOnALaterTurn();
    void realLoadListsThenPlaysTheFirstRow();
    void theStatusOfThePageListed_data();
    void theStatusOfThePageListed();
    void aSecondStartDropsTheFirstPage();
    void fetchAhead_data();
    void fetchAhead();
    void fetchAheadOnlyOfWhatWouldLoad();
    void cancelledBeforeTheRowsFetchedAheadArrive();

private:
    // A load brought into `state` through its own events, with nothing
    // delivered by the event loop meanwhile.
    std::unique_ptr<EpisodeLoad> loadIn(EpisodeLoad::State state);
    // The sample album, answered at once at `address`.
    void serveSampleAlbum(const QString& address);

    std::unique_ptr<TestHttpServer> m_server;
};

void TestEpisodeLoad::initTestCase()
{
    // Every host answers from here; a fetch that is never answered stays
    // running for as long as a case needs it.
    m_server = std::make_unique<TestHttpServer>();
    m_server->becomeProxyForEverything();
    CannedResponse stall;
    stall.raw = [](int socket) {
        while (TestHttpServer::peerStillThere(socket, std::chrono::milliseconds(100))) {
        }
    };
    m_server->setPage(kAlbum, stall);
    m_server->setPage(kOtherAlbum, stall);
}

std::unique_ptr<EpisodeLoad> TestEpisodeLoad::loadIn(EpisodeLoad::State state)
{
    auto load = std::make_unique<EpisodeLoad>();
    if (state != EpisodeLoad::State::Idle)
        load->start(kAlbum);
    if (state == EpisodeLoad::State::FirstRowDue)
        load->rowsArrived(twoRows());
    return load;
}

void TestEpisodeLoad::everyEventInEveryState_data()
{
    using S = EpisodeLoad::State;
    QTest::addColumn<S>("state");
    QTest::addColumn<int>("event");
    QTest::addColumn<S>("after");
    QTest::addColumn<QStringList>("said");

    // What is said, '|' between the words; {other} and {album} stand for the addresses.
    const auto row = [](const char* name, S state, Event event, S after, const char* said) {
        QString words = QString::fromUtf8(said);
        words.replace(QStringLiteral("{other}"), kOtherAlbum).replace(QStringLiteral("{album}"), kAlbum);
        QTest::newRow(name) << state << static_cast<int>(event) << after
                            << (words.isEmpty() ? QStringList() : words.split(QLatin1Char('|')));
    };
    // Idle: only a start does anything.
    row("idle, start", S::Idle, Event::StartGood, S::Fetching, "cleared|fetching {other}");
    row("idle, start empty", S::Idle, Event::StartEmpty, S::Idle, "cleared|refused|ended Refused");
    row("idle, start bad form", S::Idle, Event::StartBadForm, S::Idle, "cleared|refused|ended Refused");
    row("idle, cancel", S::Idle, Event::Cancel, S::Idle, "");
    row("idle, rows", S::Idle, Event::SomeRows, S::Idle, "");
    row("idle, no rows", S::Idle, Event::NoRows, S::Idle, "");
    row("idle, failure", S::Idle, Event::Failure, S::Idle, "");
    row("idle, first row's turn", S::Idle, Event::FirstRowTurn, S::Idle, "");
    row("idle, row chosen", S::Idle, Event::RowChosen, S::Idle, "");
    // Fetching: a second start cancels first; rows list; a failure fails.
    row("fetching, second start", S::Fetching, Event::StartGood, S::Fetching,
        "fetch ended|ended Cancelled|cleared|fetching {other}");
    row("fetching, second start empty", S::Fetching, Event::StartEmpty, S::Idle,
        "fetch ended|ended Cancelled|cleared|refused|ended Refused");
    // A cancel is the viewer's: what the load replaced comes back; a second
    // start replaces it, and nothing comes back.
    row("fetching, cancel", S::Fetching, Event::Cancel, S::Idle, "fetch ended|given back|ended Cancelled");
    row("fetching, rows", S::Fetching, Event::SomeRows, S::FirstRowDue, "fetch ended|listed 2");
    row("fetching, no rows", S::Fetching, Event::NoRows, S::Idle, "fetch ended|listed 0|ended Done");
    row("fetching, failure", S::Fetching, Event::Failure, S::Idle, "fetch ended|failed|ended Failed");
    row("fetching, first row's turn", S::Fetching, Event::FirstRowTurn, S::Fetching, "");
    row("fetching, row chosen", S::Fetching, Event::RowChosen, S::Fetching, "");
    // Listed, first row due: a cancel takes the rows back; a chosen row stands.
    row("first row due, second start", S::FirstRowDue, Event::StartGood, S::Fetching,
        "cleared|ended Cancelled|cleared|fetching {other}");
    row("first row due, second start bad form", S::FirstRowDue, Event::StartBadForm, S::Idle,
        "cleared|ended Cancelled|cleared|refused|ended Refused");
    row("first row due, cancel", S::FirstRowDue, Event::Cancel, S::Idle, "cleared|given back|ended Cancelled");
    row("first row due, late rows", S::FirstRowDue, Event::SomeRows, S::FirstRowDue, "");
    row("first row due, late failure", S::FirstRowDue, Event::Failure, S::FirstRowDue, "");
    row("first row due, its turn", S::FirstRowDue, Event::FirstRowTurn, S::Idle,
        "first row by {album}|ended Done");
    row("first row due, row chosen", S::FirstRowDue, Event::RowChosen, S::Idle, "ended Done");
}

void TestEpisodeLoad::everyEventInEveryState()
{
    QFETCH(EpisodeLoad::State, state);
    QFETCH(int, event);
    QFETCH(EpisodeLoad::State, after);
    QFETCH(QStringList, said);

    const std::unique_ptr<EpisodeLoad> load = loadIn(state);
    QCOMPARE(load->state(), state);
    Recorder recorder(*load);
    raise(*load, static_cast<Event>(event));
    QCOMPARE(recorder.said, said);
    QCOMPARE(load->state(), after);
    QCOMPARE(load->isRunning(), after != EpisodeLoad::State::Idle);
    // The first row's turn is pending exactly while it is due: a load taken
    // back leaves no turn behind to fire into a later load.
    QCOMPARE(load->firstRowTurnPending(), after == EpisodeLoad::State::FirstRowDue);
}

void TestEpisodeLoad::addressToPlayBy()
{
    const QString box = QStringLiteral("http://www.videosite.example/programs/view/typed/");
    for (const auto state : {EpisodeLoad::State::Idle, EpisodeLoad::State::Fetching, EpisodeLoad::State::FirstRowDue}) {
        const std::unique_ptr<EpisodeLoad> load = loadIn(state);
        // Between the listing and the first row's turn, the load's own address decides.
        QCOMPARE(load->addressToPlayBy(box), state == EpisodeLoad::State::FirstRowDue ? kAlbum : box);
    }
}

void TestEpisodeLoad::whatWaitsForTheLoadGoesOnFirst()
{
    const std::unique_ptr<EpisodeLoad> load = loadIn(EpisodeLoad::State::Fetching);
    QStringList order;
    load->whenEnded([&](EpisodeLoad::Outcome outcome) {
        order << QStringLiteral("waiting %1").arg(static_cast<int>(outcome));
    });
    connect(load.get(), &EpisodeLoad::ended, this, [&] { order << QStringLiteral("ended"); });
    load->cancel();
    // Once only: the next load's end is not this one's.
    load->start(kAlbum);
    load->cancel();
    QCOMPARE(order, (QStringList{QStringLiteral("waiting %1").arg(static_cast<int>(EpisodeLoad::Outcome::Cancelled)),
                                 QStringLiteral("ended"), QStringLiteral("ended")}));
}

void TestEpisodeLoad::firstRowPlaysOnALaterTurn()
{
    const std::unique_ptr<EpisodeLoad> load = loadIn(EpisodeLoad::State::Fetching);
    QSignalSpy due(load.get(), &EpisodeLoad::firstRowDue);
    QSignalSpy ended(load.get(), &EpisodeLoad::ended);
    // Posted in the listing's turn: it runs before the first row's.
    bool postedRanFirst = false;
    connect(load.get(), &EpisodeLoad::listed, this, [&] {
        QMetaObject::invokeMethod(this, [&] { postedRanFirst = due.isEmpty(); }, Qt::QueuedConnection);
    });
    load->rowsArrived(twoRows());
    QVERIFY(due.isEmpty());
    QVERIFY(ended.isEmpty());
    QTRY_COMPARE(due.size(), 1);
    QVERIFY(postedRanFirst);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().first().value<EpisodeLoad::Outcome>(), EpisodeLoad::Outcome::Done);
}

void TestEpisodeLoad::serveSampleAlbum(const QString& address)
{
    CannedResponse page;
    page.body = Gbk(AlbumPage(SampleEpisodes()));
    m_server->setPage(address, page);
}

void TestEpisodeLoad::realLoadListsThenPlaysTheFirstRow()
{
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/Real.html");
    serveSampleAlbum(address);
    EpisodeLoad load;
    Recorder recorder(load);
    QSignalSpy ended(&load, &EpisodeLoad::ended);
    load.start(address);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(recorder.said, wholeLoadOf(address));
    QVERIFY(!load.isRunning());
}

void TestEpisodeLoad::theStatusOfThePageListed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("fetchedAhead");
    QTest::newRow("found") << 200 << false;
    QTest::newRow("not found") << 404 << false;
    QTest::newRow("not found, fetched ahead") << 404 << true;
    QTest::newRow("a server's failure, fetched ahead") << 500 << true;
}

void TestEpisodeLoad::theStatusOfThePageListed()
{
    QFETCH(int, status);
    QFETCH(bool, fetchedAhead);
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/Status%1.html").arg(status);
    CannedResponse page;
    page.status = status;
    page.body = "<html>gone</html>";
    m_server->setPage(address, page);
    EpisodeLoad load;
    QSignalSpy listed(&load, &EpisodeLoad::listed);
    if (fetchedAhead) {
        load.fetchAhead(address);
        QTRY_VERIFY(load.fetchAheadArrived());
    }
    load.start(address);
    QTRY_COMPARE(listed.size(), 1);
    QCOMPARE(listed.first().first().value<EpisodeRows>().size(), 0);
    QCOMPARE(load.httpStatus(), status);
}

void TestEpisodeLoad::aSecondStartDropsTheFirstPage()
{
    const QString first = QStringLiteral("http://www.videosite.example/albumplay/First.html");
    const QString second = QStringLiteral("http://www.videosite.example/albumplay/Second.html");
    CannedResponse slowFirst;
    // Answers only once the load has let go of it (the second start cancels
    // it): a late answer, which must not reach the load.
    slowFirst.raw = [](int socket) {
        while (TestHttpServer::peerStillThere(socket, std::chrono::milliseconds(100))) {
        }
        TestHttpServer::writeAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                             QByteArray::number(Gbk(AlbumPage(SampleEpisodes())).size()) +
                                             "\r\nConnection: close\r\n\r\n" + Gbk(AlbumPage(SampleEpisodes())));
    };
    m_server->setPage(first, slowFirst);
    CannedResponse empty;
    empty.body = Gbk(QStringLiteral("<html></html>"));
    m_server->setPage(second, empty);

    EpisodeLoad load;
    QSignalSpy listed(&load, &EpisodeLoad::listed);
    QSignalSpy ended(&load, &EpisodeLoad::ended);
    load.start(first);
    QTRY_VERIFY(!m_server->requestsFor(first).isEmpty());
    load.start(second);
    QTRY_COMPARE(ended.size(), 2); // the first cancelled, the second done
    QCOMPARE(ended.at(0).first().value<EpisodeLoad::Outcome>(), EpisodeLoad::Outcome::Cancelled);
    QCOMPARE(ended.at(1).first().value<EpisodeLoad::Outcome>(), EpisodeLoad::Outcome::Done);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().first().value<EpisodeRows>().size(), 0);
    QCOMPARE(load.address(), second);
}

QTEST_GUILESS_MAIN(TestEpisodeLoad)
#include "tst_episodeload.moc"

void TestEpisodeLoad::fetchAhead_data()
{
    QTest::addColumn<QString>("before");  // what becomes of the page fetched ahead before anything starts
    QTest::addColumn<QString>("started"); // "same", "other" or "dropped, then same"
    QTest::addColumn<int>("requests");    // of the address fetched ahead
    QTest::newRow("arrived, then its load") << "arrived" << "same" << 1;
    QTest::newRow("on its way, then its load") << "on its way" << "same" << 1;
    QTest::newRow("failed, then its load fetches again") << "failed" << "same" << 2;
    QTest::newRow("arrived, then another load") << "arrived" << "other" << 1;
    QTest::newRow("on its way, then another load") << "on its way" << "other" << 1;
    QTest::newRow("arrived, dropped, then its load fetches again") << "arrived" << "dropped, then same" << 2;
}

void TestEpisodeLoad::fetchAhead()
{
    QFETCH(QString, before);
    QFETCH(QString, started);
    QFETCH(int, requests);
    static int run = 0;
    const QString ahead = QStringLiteral("http://www.videosite.example/albumplay/Ahead%1.html").arg(++run);
    const QString other = QStringLiteral("http://www.videosite.example/albumplay/NotAhead%1.html").arg(run);
    const QByteArray page = Gbk(AlbumPage(SampleEpisodes()));
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(page.size()) +
                              "\r\nConnection: close\r\n\r\n" + page;
    // The first request is answered as `before` says, every later one at once.
    auto held = std::make_shared<std::atomic<bool>>(true);
    auto answered = std::make_shared<std::atomic<int>>(0);
    CannedResponse response;
    response.raw = [=](int socket) {
        if (answered->fetch_add(1) == 0) {
            // Cut off after a few bytes: a hang-up without a word would be
            // sent again by Qt, as a connection that went stale.
            if (before == QLatin1String("failed")) {
                TestHttpServer::writeAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
                return;
            }
            while (before == QLatin1String("on its way") && *held &&
                   TestHttpServer::peerStillThere(socket, std::chrono::milliseconds(20))) {
            }
        }
        TestHttpServer::writeAll(socket, answer);
    };
    m_server->setPage(ahead, response);
    serveSampleAlbum(other);

    EpisodeLoad load;
    Recorder recorder(load);
    load.fetchAhead(ahead);
    QVERIFY(load.hasFetchAhead());
    QTRY_COMPARE(m_server->requestsFor(ahead).size(), 1);
    if (before == QLatin1String("arrived"))
        QTRY_VERIFY(load.fetchAheadArrived());
    else if (before == QLatin1String("failed"))
        QTRY_VERIFY(!load.hasFetchAhead());
    QVERIFY(!load.isRunning());
    QVERIFY2(recorder.said.isEmpty(), qPrintable(recorder.said.join(QLatin1String(", "))));

    if (started.startsWith(QLatin1String("dropped"))) {
        load.dropFetchAhead();
        QVERIFY(!load.hasFetchAhead());
    }
    const QString address = started == QLatin1String("other") ? other : ahead;
    load.start(address);
    QVERIFY(!load.hasFetchAhead());
    // Whoever starts the load hears of its start before anything else.
    QCOMPARE(recorder.said, (QStringList{QStringLiteral("cleared"), QStringLiteral("fetching ") + address}));
    *held = false;
    QSignalSpy ended(&load, &EpisodeLoad::ended);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(recorder.said, wholeLoadOf(address));
    QCOMPARE(m_server->requestsFor(ahead).size(), requests);
}

void TestEpisodeLoad::fetchAheadOnlyOfWhatWouldLoad()
{
    EpisodeLoad load;
    // An address a load would refuse is not fetched.
    load.fetchAhead(kBadForm);
    QVERIFY(!load.hasFetchAhead());
    // Nor is anything while a load runs (the album stalls).
    load.start(kAlbum);
    load.fetchAhead(QStringLiteral("http://www.videosite.example/albumplay/WhileRunning.html"));
    QVERIFY(!load.hasFetchAhead());
    QCOMPARE(load.state(), EpisodeLoad::State::Fetching);
    QCOMPARE(load.address(), kAlbum);
    load.cancel();
    QVERIFY(m_server->requestsFor(QStringLiteral("http://www.videosite.example/albumplay/WhileRunning.html")).isEmpty());
}

void TestEpisodeLoad::cancelledBeforeTheRowsFetchedAheadArrive()
{
    const QString address = QStringLiteral("http://www.videosite.example/albumplay/AheadCancelled.html");
    serveSampleAlbum(address);
    EpisodeLoad load;
    Recorder recorder(load);
    load.fetchAhead(address);
    QTRY_VERIFY(load.fetchAheadArrived());
    load.start(address);
    load.cancel();
    // A zero-time timer started now fires after the turn on which the rows
    // taken over would have been listed.
    QTimer after;
    after.setSingleShot(true);
    QSignalSpy turned(&after, &QTimer::timeout);
    after.start(0);
    QTRY_COMPARE(turned.size(), 1);
    QCOMPARE(recorder.said, (QStringList{QStringLiteral("cleared"), QStringLiteral("fetching ") + address,
                                         QStringLiteral("fetch ended"), QStringLiteral("given back"),
                                         QStringLiteral("ended Cancelled")}));
    QVERIFY(!load.isRunning());
}
