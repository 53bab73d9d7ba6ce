// The viewing session without a window: each way in, driven as a script of
// events, against the reports the window would draw, in order.

#include "episodes/PlayerAddress.h"
#include "history/EpisodeProgress.h"
#include "history/History.h"
#include "watch/EpisodeFilterModel.h"
#include "watch/EpisodeListModel.h"
#include "watch/EpisodeLoad.h"
#include "watch/WatchSession.h"

#include <QCoreApplication>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>
#include <memory>

using namespace korvani;

namespace {

// The addresses that scripts open by short name. kAlbum and kOtherAlbum act as two separate series
// whose settings must not mix. seriesNotesAndUndo also passes kAlbum to History::series as the key
// of what was stored.
const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/FgpMiUUsazU.html");
const QString kOtherAlbum = QStringLiteral("http://www.videosite.example/albumplay/Other.html");
// The code in this address is p9. While the address box holds it, every row plays p9, whatever
// code the row itself has.
const QString kSingle = QStringLiteral("http://www.videosite.example/programs/view/p9/");
// An address the session can make nothing of: opening it is refused, and choosing a row while it
// stands in the box only clears the caption.
const QString kBadForm = QStringLiteral("http://www.videosite.example/nothing-here");

// The literals are read as UTF-8 because some lists hold the Chinese notes of
// seriesNotesAndUndo_data, which a Latin-1 conversion would garble.
QStringList list(std::initializer_list<const char*> items)
{
    QStringList strings;
    for (const char* item : items)
        strings << QString::fromUtf8(item);
    return strings;
}

// Addresses by a short name in the scripts.
QString addressNamed(const QString& name)
{
    if (name == QLatin1String("album"))
        return kAlbum;
    if (name == QLatin1String("other"))
        return kOtherAlbum;
    if (name == QLatin1String("single"))
        return kSingle;
    if (name == QLatin1String("bad"))
        return kBadForm;
    // Any other name comes back unchanged, so a script may also give a full address, and a missing
    // argument stays empty.
    return name;
}

// Rows for codes: "c1 c2" gives titles "t-c1", "t-c2".
EpisodeRows rowsFor(const QStringList& codes)
{
    // The third field is numbered from 1 in row order, so rows with the same code still differ
    // there: "c1 c1 c2" gives 1, 2 and 3, with the title "t-c1" twice.
    EpisodeRows rows;
    int id = 0;
    for (const QString& code : codes)
        rows.append({QStringLiteral("t-") + code, code, QString::number(++id)});
    return rows;
}

// What the session reports, as short words: "address album", "listed",
// "chosen 2", "player c3 @0", "title t-c3" ("title -" for none), "recent",
// "refused", "failed"; to the video: "video play", "video seek 3000";
// from it: "seeked 20000".
// With `pace`, also the announcement ("card next 1", "card still 3",
// "card -") and the series' settings ("series 1.5 20000 -1").
class Reports {
public:
    // Joins all the signals into one list of words in the order they are emitted, so a test checks
    // the order across signals as well as each signal. The connections hold the address of this
    // object, so it must not be copied or moved while the session reports.
    explicit Reports(WatchSession& session, bool pace = false)
    {
        // Each lambda below takes its own copy of this helper, because the local one is gone once
        // the constructor returns, long before the first signal comes.
        auto say = [this](const QString& word) { words << word; };
        QObject::connect(&session, &WatchSession::addressChanged, [say](const QString& address) {
            QString name = address;
            // Turns the address back into the script's short name. One that matches none of the
            // four is reported in full, so a wrong address is readable in the failure.
            for (const char* known : {"album", "other", "single", "bad"}) {
                if (addressNamed(QLatin1String(known)) == address)
                    name = QLatin1String(known);
            }
            say(QStringLiteral("address ") + name);
        });
        QObject::connect(&session, &WatchSession::rowsListed, [say] { say(QStringLiteral("listed")); });
        QObject::connect(&session, &WatchSession::rowChosen,
                         [say](int row) { say(QStringLiteral("chosen %1").arg(row)); });
        // The code is found by building the player address of each known code and comparing. A
        // code used in a new script has to be added to this list, or its report shows the whole
        // address instead of "player c1 @20000".
        QObject::connect(&session, &WatchSession::playerDue, [say](const QString& address, qint64 resumeMs) {
            QString code = address;
            for (const QString& known : list({"c1", "c2", "c3", "c4", "c5", "c6", "d1", "p9"})) {
                if (playerAddress(known) == address)
                    code = known;
            }
            say(QStringLiteral("player %1 @%2").arg(code).arg(resumeMs));
        });
        // An empty title becomes "-", so that clearing the caption is a visible word of its own
        // and differs from setting one.
        QObject::connect(&session, &WatchSession::titleChanged, [say](const QString& title) {
            say(QStringLiteral("title ") + (title.isEmpty() ? QStringLiteral("-") : title));
        });
        QObject::connect(&session, &WatchSession::recentAddressesChanged, [say] { say(QStringLiteral("recent")); });
        QObject::connect(&session, &WatchSession::refused, [say] { say(QStringLiteral("refused")); });
        QObject::connect(&session, &WatchSession::failed, [say] { say(QStringLiteral("failed")); });
        QObject::connect(&session, &WatchSession::videoCommanded, [say](const VideoCommand& command) {
            // Indexed by the command's kind, so the words must stand in the order of
            // VideoCommand's enumerators, and a new kind needs a word here.
            static const char* const kinds[] = {"play", "pause", "seek", "rate", "volume"};
            QString word = QStringLiteral("video ") + QLatin1String(kinds[command.kind]);
            // Play and pause have no value to show. For the others QString::number keeps six
            // significant digits of a floating-point value: 1.5 and 15000 read as they are, while
            // a seek of 1000000 would read "1e+06".
            if (command.kind != VideoCommand::Play && command.kind != VideoCommand::Pause)
                word += QLatin1Char(' ') + QString::number(command.value);
            say(word);
        });
        QObject::connect(&session, &WatchSession::videoSeeked,
                         [say](qint64 positionMs) { say(QStringLiteral("seeked %1").arg(positionMs)); });
        // Without `pace` these two signals stay unconnected, so the expected lists of script() and
        // controlsFollowTheList() need not mention the cards and settings that go with nearly
        // every episode played.
        if (!pace)
            return;
        // The announcement is read from the session at the moment of the signal, which is why the
        // session is captured by reference. The words follow the order of UpNext's kinds, and the
        // row counts from 0 in the full list: "card next 1" is the second row.
        QObject::connect(&session, &WatchSession::upNextChanged, [say, &session] {
            const WatchSession::UpNext& upNext = session.upNext();
            static const char* const kinds[] = {"-", "next", "still"};
            QString word = QStringLiteral("card ") + QLatin1String(kinds[upNext.kind]);
            if (upNext.kind != WatchSession::UpNext::None)
                word += QStringLiteral(" %1").arg(upNext.row);
            say(word);
        });
        // The rate comes first, then the end of the opening and the start of the ending in
        // milliseconds, with -1 for one that is not marked: "series 1.5 20000 -1".
        QObject::connect(&session, &WatchSession::seriesChanged, [say, &session] {
            const SeriesSettings series = session.seriesSettings();
            say(QStringLiteral("series %1 %2 %3").arg(series.rate).arg(series.introEndMs).arg(series.outroStartMs));
        });
    }
    // In order of arrival. The tests empty it at "mark", so that only what follows is compared.
    QStringList words;
};

// Lets every zero-time timer started so far run: one started now runs after them.
void runPendingTurns()
{
    bool done = false;
    // The zero-time timer goes behind those already waiting, and QTRY_VERIFY spins the event loop
    // until it has fired. This is the one place where the tests spin a loop themselves, so work
    // the session puts off to a later turn stays pending until a verb that calls this.
    QTimer::singleShot(0, [&done] { done = true; });
    QTRY_VERIFY(done);
}

// What a first row's play of `code` (row `row`, no saved position) reports.
QStringList playing(int row, const char* playCode, bool chosenBySession)
{
    // playing(1, "c2", true) gives "chosen 1", "title -", "player c2 @0", "recent", "title t-c2":
    // the old caption goes before the player is asked for, and the new one comes last. A row the
    // viewer chose is not reported back as chosen, hence the flag. The title assumes rowsFor's
    // naming.
    const QString code = QString::fromUtf8(playCode);
    QStringList words;
    if (chosenBySession)
        words << QStringLiteral("chosen %1").arg(row);
    words << QStringLiteral("title -") << QStringLiteral("player %1 @0").arg(code) << QStringLiteral("recent")
          << QStringLiteral("title t-") + code;
    return words;
}

// The same, as the pace's reports show it: the announcement gone, then the
// series' settings for the new episode.
QStringList pacedPlaying(int row, const char* playCode, const char* series = "1 -1 -1", qint64 resumeMs = 0,
                         bool cardShown = false)
{
    // Starts from the plain reports and puts the extra words in by position, so a change to the
    // order in playing() has to be followed here. The row is taken as chosen by the session, since
    // an episode that follows another is.
    QStringList words = playing(row, playCode, true);
    // Swaps the "@0" that playing() writes for the wanted resume position; with resumeMs 0 the
    // word is replaced by an equal one.
    words.replace(words.indexOf(QStringLiteral("player %1 @0").arg(QString::fromUtf8(playCode))),
                  QStringLiteral("player %1 @%2").arg(QString::fromUtf8(playCode)).arg(resumeMs));
    // Index of the closing title, 4 of the five words. A shown card goes in at 3, after the player
    // and before "recent", which pushes the title to 5. The settings then go in just before the
    // title: player, "card -", "recent", "series 1 -1 -1", "title t-c2".
    const int title = words.size() - 1;
    if (cardShown)
        words.insert(title - 1, QStringLiteral("card -"));
    words.insert(title + int(cardShown), QStringLiteral("series ") + QString::fromUtf8(series));
    return words;
}

} // namespace

// Each test drives a real WatchSession and History over files in a temporary folder. The data
// functions give scripts of events, run() turns an event into a call on the session, and the test
// compares what came out: reported words, marks of the list, notes or stored settings. No player
// and no network take part, so what the page or the server would say has to be an event of the
// script.
class TestWatchSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after every data row, not just every function, so
    // no row sees the history or settings of another.
    void init();
    void cleanup();

    void script_data();
    void script();
    void clearForgetsMarksAndAddresses();
    void autoNextIsRemembered();
    void controlsFollowTheList_data();
    void controlsFollowTheList();
    void videoStateAndPosition();
    void pace_data();
    void pace();
    void seriesKeptAcrossRestarts();
    void listMarks_data();
    void listMarks();
    void seriesOrder_data();
    void seriesOrder();
    void rowsOfOneCodeAreOneEpisode();
    void seriesNotesAndUndo_data();
    void seriesNotesAndUndo();
    void emptyListSaysWhy_data();
    void emptyListSaysWhy();

private:
    // Each row of the list as it is marked: "*" playing, then "w" watched,
    // "pNN" begun and NN% in, "-" neither; "*- w p50".
    QString marksShown() const;
    // Runs one event of a script; false when the event is unknown.
    bool run(const QString& event);

    // Builds the history and the session anew over the same folder. Called a second time within a
    // test, it acts as a restart of the program.
    void makeSession();

    // Holds the history and settings files. It is declared before the history and the session, so
    // it is destroyed after them, and the folder is removed only once its database is closed.
    std::unique_ptr<QTemporaryDir> m_dir;
    // In milliseconds; it moves only when a test adds to it. init() does not set it back, so a
    // test may rely on differences but not on its value.
    qint64 m_now = 0; // the session's clock
    std::unique_ptr<History> m_history;
    // Replaced by makeSession(), which also ends every connection to the old session and every
    // reference to its models.
    std::unique_ptr<WatchSession> m_session;
};

void TestWatchSession::makeSession()
{
    // The session goes first because it works on the history it was given by reference. The
    // history goes before the new one is made, so the old database is closed when the same file is
    // opened again.
    m_session.reset();
    m_history.reset();
    m_history = std::make_unique<History>(m_dir->filePath(QStringLiteral("history.sqlite")));
    // The clock reads m_now at each call, so the test decides how much time passes and nothing
    // depends on how fast the machine is.
    m_session = std::make_unique<WatchSession>(*m_history, m_dir->filePath(QStringLiteral("settings.ini")), nullptr,
                                               [this] { return m_now; });
}

void TestWatchSession::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The address box connection below belongs to this session only and is not made by
    // makeSession(). A test that restarts and then opens an address has to make it again, as
    // seriesKeptAcrossRestarts() does.
    makeSession();
    // What the address box does: it shows what the session says, and every
    // edit comes back to the session.
    connect(m_session.get(), &WatchSession::addressChanged, m_session.get(), &WatchSession::setAddressBoxText);
}

void TestWatchSession::cleanup()
{
    // From user to used: session, history, folder. The folder's removal would otherwise meet a
    // database still open, which some systems refuse to delete.
    m_session.reset();
    m_history.reset();
    m_dir.reset();
}

bool TestWatchSession::run(const QString& event)
{
    // An event is split at single spaces, the verb first, so no argument can hold a space itself.
    const QStringList parts = event.split(QLatin1Char(' '));
    const QString verb = parts.first();
    // value() gives an empty string where the event has no argument, and toInt() then makes it 0,
    // so a forgotten row number acts as row 0.
    const QString argument = parts.value(1);
    WatchSession& session = *m_session;
    if (verb == QLatin1String("open")) {
        session.open(addressNamed(argument));
    } else if (verb == QLatin1String("rows")) {
        // "rows" alone is a listing without rows. No status is passed here, which is how the case
        // of an unknown status is made; "page" passes one.
        session.load().rowsArrived(rowsFor(parts.mid(1)));
    } else if (verb == QLatin1String("page")) {
        // "page STATUS codes…": rows from a page the server answered with STATUS.
        session.load().rowsArrived(rowsFor(parts.mid(2)), argument.toInt());
    } else if (verb == QLatin1String("esc")) {
        session.load().cancel();
    } else if (verb == QLatin1String("turns")) {
        runPendingTurns();
    } else if (verb == QLatin1String("fail")) {
        session.load().fetchFailed(QStringLiteral("no route"));
    } else if (verb == QLatin1String("turn")) {
        // Called directly instead of waiting for the event loop, so that a script can put
        // something between the listing and the first row's play, such as "choose 1".
        session.load().firstRowTurn();
    } else if (verb == QLatin1String("choose")) {
        // "none" is a choice with no row, which differs from row 0.
        session.playChosenRow(argument == QLatin1String("none") ? std::nullopt : std::optional<int>(argument.toInt()));
    } else if (verb == QLatin1String("box")) {
        // Edits the box without opening anything: the list stays, but the rows chosen next are
        // played by the new address.
        session.setAddressBoxText(addressNamed(argument));
    } else if (verb == QLatin1String("step")) {
        // A third word is the row to step from: "step 1 1" goes from row 1 to row 2, while "step
        // 1" starts from the playing row.
        session.stepEpisode(argument.toInt(), parts.size() > 2 ? std::optional<int>(parts.at(2).toInt()) : std::nullopt);
    } else if (verb == QLatin1String("end")) {
        // The playing page reports its end; what follows runs a turn later.
        session.playerEnded(60'000, QUrl(playerAddress(session.progress().code())));
        runPendingTurns();
    } else if (verb == QLatin1String("stale-end")) {
        // The end comes from the page of a code that is not playing, as from a player already
        // replaced. The turns are still run, so that an episode wrongly put off to a later turn
        // would show in the reports.
        session.playerEnded(60'000, QUrl(playerAddress(QStringLiteral("gone"))));
        runPendingTurns();
    } else if (verb == QLatin1String("autonext")) {
        session.setAutoNext(argument == QLatin1String("on"));
    } else if (verb == QLatin1String("continue")) {
        session.continueLatest();
    } else if (verb == QLatin1String("clear")) {
        session.clearHistory();
    } else if (verb == QLatin1String("filter")) {
        // The second argument, hiding watched rows, stays off in scripts;
        // rowsOfOneCodeAreOneEpisode() turns it on itself.
        session.setFilter(argument, false);
    } else if (verb == QLatin1String("select")) {
        session.setSelectedRow(argument == QLatin1String("none") ? std::nullopt : std::optional<int>(argument.toInt()));
    } else if (verb == QLatin1String("next") || verb == QLatin1String("previous")) {
        // As the desktop's controls and the media keys step.
        session.stepEpisode(verb == QLatin1String("next") ? 1 : -1, session.selectedRow());
    } else if (verb == QLatin1String("state") || verb == QLatin1String("seeked") || verb == QLatin1String("stale-state")) {
        // "state POSITION DURATION playing|paused [RATE]": the playing page's report.
        const VideoState state{parts.value(1).toLongLong(), parts.value(2).toLongLong(),
                               parts.value(3) != QLatin1String("playing"),
                               parts.size() > 4 ? parts.at(4).toDouble() : 1.0, 1.0};
        // The report carries the address of the playing episode, by which the session tells it
        // from a stale one. "gone" is the code of no listed row.
        const QString code = verb == QLatin1String("stale-state") ? QStringLiteral("gone") : session.progress().code();
        // "seeked" is the same report with the flag that a seek has just finished, which the
        // session passes on as videoSeeked.
        session.playerStateReported(state, verb == QLatin1String("seeked"), QUrl(playerAddress(code)));
    } else if (verb == QLatin1String("play")) {
        // The control verbs only make the session send a command. No video obeys it here, so the
        // script itself has to send the "state" that a real page would answer with.
        session.playVideo();
    } else if (verb == QLatin1String("pause")) {
        session.pauseVideo();
    } else if (verb == QLatin1String("toggle")) {
        session.playOrPauseVideo();
    } else if (verb == QLatin1String("stop")) {
        session.stopVideo();
    } else if (verb == QLatin1String("seek-by")) {
        // The two extremes test the arithmetic: added plainly to a position of 5000, the largest
        // offset would overflow a qint64.
        session.seekVideoBy(argument == QLatin1String("min")   ? std::numeric_limits<qint64>::min()
                            : argument == QLatin1String("max") ? std::numeric_limits<qint64>::max()
                                                               : argument.toLongLong());
    } else if (verb == QLatin1String("position")) {
        session.setVideoPosition(argument.toLongLong());
    } else if (verb == QLatin1String("rate")) {
        // Not-a-number has a word of its own because it compares false with every bound, so a
        // check for values out of range would let it through unless it is looked for.
        session.setVideoRate(argument == QLatin1String("nan") ? std::nan("") : argument.toDouble());
    } else if (verb == QLatin1String("volume")) {
        session.setVideoVolume(argument == QLatin1String("nan") ? std::nan("") : argument.toDouble());
    } else if (verb == QLatin1String("progress")) {
        // "progress POSITION DURATION": where the playing page is, to be saved.
        session.playerProgressed(parts.value(1).toLongLong(), parts.value(2).toLongLong(),
                                 QUrl(playerAddress(session.progress().code())));
    } else if (verb == QLatin1String("user")) {
        session.userActed();
    } else if (verb == QLatin1String("now")) {
        session.playUpNextNow();
    } else if (verb == QLatin1String("cancel")) {
        session.cancelUpNext();
    } else if (verb == QLatin1String("ask")) {
        session.setAskStillWatching(argument == QLatin1String("on"));
    } else if (verb == QLatin1String("faster") || verb == QLatin1String("slower")) {
        session.stepSeriesRate(verb == QLatin1String("faster") ? 1 : -1);
    } else if (verb == QLatin1String("speed")) {
        session.setSeriesRate(argument.toDouble());
    } else if (verb == QLatin1String("intro")) {
        // Takes the position the session last heard of, so a "state" event has to come before it,
        // as it does for "outro".
        session.markIntroEnd();
    } else if (verb == QLatin1String("outro")) {
        session.markOutroStart();
        // The ending is marked where the video stands, so the episode has reached it at once. The
        // next one follows a turn later, and this lets it begin within the same event.
        runPendingTurns();
    } else if (verb == QLatin1String("unmark")) {
        session.clearIntroOutro();
    } else if (verb == QLatin1String("watched") || verb == QLatin1String("unwatched")) {
        // 标记为已看 / 标记为未看 on a row.
        session.markWatched(argument.toInt(), verb == QLatin1String("watched"));
    } else if (verb == QLatin1String("undo")) {
        session.undoSeriesChange();
    } else if (verb == QLatin1String("later")) {
        // Moves the clock alone; no timer fires through it.
        m_now += argument.toLongLong();
    } else if (verb == QLatin1String("mark")) {
        return true; // the reports before this are the script's preamble
    } else {
        // The tests with events in their data check this result, so a misspelled verb fails the
        // row instead of being passed over as an event without effect.
        return false;
    }
    return true;
}

void TestWatchSession::script_data()
{
    // Events up to "mark" set the scene; the reports after it are compared.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("reports");
    // Leaves c1 playing in row 0 of three, with the reports so far dropped. A row that needs more
    // of a preamble adds its own "mark" later; each one empties the list again, so the last one
    // counts.
    const QStringList album = list({"open album", "rows c1 c2 c3", "turn", "mark"});

    QTest::newRow("open: the box shows it, the list is cleared")
        << list({"open album"}) << list({"address album"});
    QTest::newRow("listed: drawn and offered as a recent address")
        << list({"open album", "mark", "rows c1 c2 c3"}) << list({"listed", "recent"});
    // An empty listing is still reported, but its address is not offered again, unlike the row
    // above with its "recent".
    QTest::newRow("listed empty: nothing to offer") << list({"open album", "mark", "rows"}) << list({"listed"});
    QTest::newRow("first row due: row 0 chosen and played")
        << list({"open album", "rows c1 c2 c3", "mark", "turn"}) << playing(0, "c1", true);
    QTest::newRow("refused address") << list({"open bad"}) << list({"address bad", "refused"});
    QTest::newRow("failed fetch") << list({"open album", "mark", "fail"}) << list({"failed"});
    QTest::newRow("row chosen: played by the box's address") << album + list({"choose 2"}) << playing(2, "c3", false);
    // The first row's turn comes after the viewer's choice and must not replace it, so a second
    // play, of c1, would make this list too long.
    QTest::newRow("row chosen before the first row's turn: it stands")
        << list({"open album", "rows c1 c2 c3", "mark", "choose 1", "turn"}) << playing(1, "c2", false);
    QTest::newRow("no row chosen: nothing") << album + list({"choose none"}) << list({});
    // The player gets the box's p9, while the caption still comes from the chosen row. playing()
    // would expect "t-p9", so that word is changed to "t-c2".
    QTest::newRow("box edited to a single page: its own code plays")
        << album + list({"box single", "choose 1"}) << playing(1, "p9", false).replaceInStrings(QStringLiteral("t-p9"), QStringLiteral("t-c2"));
    QTest::newRow("box edited to nothing playable: caption cleared only")
        << album + list({"box bad", "choose 1"}) << list({"title -"});
    QTest::newRow("ended, auto-next on: the next row") << album + list({"end"}) << playing(1, "c2", true);
    QTest::newRow("ended, auto-next off: nothing")
        << album + list({"autonext off", "end"}) << list({});
    QTest::newRow("ended on the last row: nothing") << album + list({"choose 2", "mark", "end"}) << list({});
    // Row 1 has the code that just ended, so it counts as the same episode, and row 2 is next.
    QTest::newRow("ended, the next row repeats its code: the next episode")
        << list({"open album", "rows c1 c1 c2", "turn", "mark", "end"}) << playing(2, "c2", true);
    QTest::newRow("ended on a single page: every row plays its code, nothing")
        << list({"open single", "rows c1 c2", "turn", "mark", "end"}) << list({});
    QTest::newRow("a stale page's end: nothing") << album + list({"stale-end"}) << list({});
    // The filter leaves only c3 shown, yet c2 plays: what follows is taken from the full list, and
    // rows are numbered in it.
    QTest::newRow("ended with the next row filtered out: it follows all the same")
        << album + list({"filter t-c3", "end"}) << playing(1, "c2", true);
    QTest::newRow("step forward from the playing row") << album + list({"step 1"}) << playing(1, "c2", true);
    QTest::newRow("step from the selected row") << album + list({"step 1 1"}) << playing(2, "c3", true);
    QTest::newRow("step back at the first row: nothing") << album + list({"step -1"}) << list({});
    QTest::newRow("step forward at the last row: nothing")
        << album + list({"choose 2", "mark", "step 1"}) << list({});
    // The latest address is opened and listed again, and the first row's turn then plays the
    // remembered c3 in row 2 instead of row 0. It starts at 0 because the script never reported
    // any progress.
    QTest::newRow("continue: the latest address, its last episode")
        << album + list({"choose 2", "mark", "continue", "rows c1 c2 c3", "turn"})
        << list({"address album", "listed", "recent"}) + playing(2, "c3", true);
    QTest::newRow("continue with the remembered code gone: row 0")
        << album + list({"choose 2", "mark", "continue", "rows c1 c2", "turn"})
        << list({"address album", "listed", "recent"}) + playing(0, "c1", true);
    QTest::newRow("continue with no history: nothing") << list({"continue"}) << list({});
    QTest::newRow("clear: the recent addresses go") << album + list({"clear"}) << list({"recent"});
    // c2 plays in row 1 and row 2 is selected when the other album is opened. Cancelling brings
    // back the address, the rows and the selection, in that order. The end then reported is still
    // that of c2, which kept playing throughout, so c3 follows.
    QTest::newRow("cancelled by the viewer: the list, its selection and the box as before, and the series plays on")
        << album + list({"choose 1", "select 2", "mark", "open other", "esc", "end"})
        << list({"address other", "address album", "listed", "chosen 2"}) + playing(2, "c3", true);
    // Here the new list had already arrived and was offered as recent, but its first row had not
    // played. Until then cancelling still goes back to the album.
    QTest::newRow("cancelled after the listing, before the first row: the list before it")
        << album + list({"mark", "open other", "rows d1", "esc", "end"})
        << list({"address other", "listed", "recent", "address album", "listed"}) + playing(1, "c2", true);
    // The second load replaced one that never listed anything, so cancelling goes back to the
    // album and not to the address opened in between.
    QTest::newRow("cancelled after replacing a running load: the list before the first")
        << album + list({"mark", "open other", "open single", "esc", "end"})
        << list({"address other", "address single", "address album", "listed"}) + playing(1, "c2", true);
    // When c1 ends, the list is empty and nothing can follow, so the end is remembered. Once the
    // cancel has brought the rows back, c2 follows in a later turn, which "turns" lets run.
    QTest::newRow("cancelled after the episode ended meanwhile: the next follows it")
        << album + list({"mark", "open other", "end", "esc", "turns"})
        << list({"address other", "address album", "listed"}) + playing(1, "c2", true);
    QTest::newRow("cancelled after an end meanwhile, auto-next off: nothing follows")
        << album + list({"autonext off", "mark", "open other", "end", "esc", "turns"})
        << list({"address other", "address album", "listed"});
    QTest::newRow("cancelled with nothing listed before: nothing comes back")
        << list({"open album", "esc", "mark", "step 1"}) << list({});
    // A failure closes the load for good: the "esc" afterwards finds nothing to cancel, so the old
    // list stays gone, and the end of the old episode has no next row.
    QTest::newRow("failed after a list: emptied, nothing comes back")
        << album + list({"mark", "open other", "fail", "end", "esc"}) << list({"address other", "failed"});
    QTest::newRow("refused after a list: emptied, nothing comes back")
        << album + list({"mark", "open bad", "end", "esc"}) << list({"address bad", "refused"});
    QTest::newRow("a newer open during a load: only its rows play")
        << list({"open album", "open other", "rows c2 c3", "turn"})
        << list({"address album", "address other", "listed", "recent"}) + playing(0, "c2", true);
}

void TestWatchSession::script()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, reports);
    // Connected before the first event, so the preamble is heard as well and has to be dropped at
    // "mark".
    Reports said(*m_session);
    for (const QString& event : events) {
        QVERIFY2(run(event), qPrintable(QStringLiteral("unknown event: ") + event));
        if (event == QLatin1String("mark"))
            said.words.clear();
    }
    // Equal as whole lists: a report too many fails as surely as one that is missing or out of
    // order.
    QCOMPARE(said.words, reports);
}

void TestWatchSession::clearForgetsMarksAndAddresses()
{
    // The end of c1 marks it watched and lets c2 begin in row 1, which gives the history something
    // to forget.
    for (const QString& event : list({"open album", "rows c1 c2 c3", "turn", "end"}))
        QVERIFY(run(event));
    const EpisodeListModel& episodes = m_session->episodes();
    QVERIFY(episodes.data(episodes.index(0, 0), EpisodeListModel::WatchedRole).toBool());
    QCOMPARE(m_session->playingRow(), std::optional<int>(1));
    QCOMPARE(m_session->recentAddresses().size(), 1);

    m_session->clearHistory();
    // Read through the same model reference as before: the list on screen loses its marks without
    // being listed again.
    QVERIFY(!episodes.data(episodes.index(0, 0), EpisodeListModel::WatchedRole).toBool());
    QVERIFY(m_session->recentAddresses().isEmpty());
    QVERIFY(!m_session->history().episode(QStringLiteral("c1")));
}

void TestWatchSession::autoNextIsRemembered()
{
    // Both defaults are checked as well: auto-next starts on and one row per episode starts off.
    // Each is then changed to the other value, since a setting left at its default would prove
    // nothing about its storage.
    QVERIFY(m_session->autoNext());
    m_session->setAutoNext(false);
    makeSession();
    QVERIFY(!m_session->autoNext());
    QVERIFY(!m_session->oneRowPerEpisode());
    m_session->setOneRowPerEpisode(true);
    makeSession();
    QVERIFY(m_session->oneRowPerEpisode());
    // The filter model has to have the setting after a restart too, not just the session, or the
    // switch and the rows shown would disagree.
    QVERIFY(m_session->shownEpisodes().oneRowPerEpisode());
}

void TestWatchSession::controlsFollowTheList_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("reports");
    // Unlike the album of script_data(), this one ends without "mark", so that each row can set
    // the scene further before marking.
    const QStringList album = list({"open album", "rows c1 c2 c3", "turn"});
    const QStringList paused = album + list({"state 5000 60000 paused", "mark"});
    const QStringList playingAt5 = album + list({"state 5000 60000 playing", "mark"});

    // Next and Previous step as Ctrl+Right/Left: from the selected row, else the playing one.
    QTest::newRow("next from the playing row") << album + list({"mark", "next"}) << playing(1, "c2", true);
    QTest::newRow("next from the selected row") << album + list({"select 1", "mark", "next"}) << playing(2, "c3", true);
    QTest::newRow("previous at the first row: nothing") << album + list({"mark", "previous"}) << list({});
    QTest::newRow("next at the last row: nothing") << album + list({"choose 2", "mark", "next"}) << list({});
    // Had the selection of row 2 survived the new listing, "next" would start from the last row
    // and do nothing. It starts from the playing row 0 instead.
    QTest::newRow("a new listing forgets the selection")
        << album + list({"select 2", "open other", "rows c1 c2 c3", "turn", "mark", "next"}) << playing(1, "c2", true);

    QTest::newRow("toggle while playing: pause") << playingAt5 + list({"toggle"}) << list({"video pause"});
    QTest::newRow("toggle while paused: play") << paused + list({"toggle"}) << list({"video play"});
    // A stop is two commands, the pause before the seek, so the video does not play on from the
    // start.
    QTest::newRow("stop: paused, back at the start") << playingAt5 + list({"stop"}) << list({"video pause", "video seek 0"});
    // There is no "mark" because nothing comes before: all eight commands must stay silent while
    // no episode plays.
    QTest::newRow("no episode yet: every command does nothing")
        << list({"play", "pause", "toggle", "stop", "seek-by 1000", "rate 2", "volume 0.5", "position 1000"})
        << list({});
    QTest::newRow("seek forward") << paused + list({"seek-by 10000"}) << list({"video seek 15000"});
    // 5000 - 10000 is before the start and is held to 0.
    QTest::newRow("seek back past the start: the start") << paused + list({"seek-by -10000"}) << list({"video seek 0"});
    QTest::newRow("seek by the most negative offset: the start") << paused + list({"seek-by min"}) << list({"video seek 0"});
    // 5000 + 60000 is beyond the length of 60000, which counts as asking for the next episode and
    // not for a seek to the end.
    QTest::newRow("seek beyond the end: the next episode") << paused + list({"seek-by 60000"}) << playing(1, "c2", true);
    QTest::newRow("seek by the largest offset at the last row: nothing")
        << album + list({"choose 2", "state 5000 60000 paused", "mark", "seek-by max"}) << list({});
    // A length of -1 means not yet known. A relative seek then has no upper bound to check and
    // goes out as 5000 + 10000.
    QTest::newRow("seek before the length is known")
        << album + list({"state 5000 -1 paused", "mark", "seek-by 10000"}) << list({"video seek 15000"});
    QTest::newRow("position within the length") << paused + list({"position 30000"}) << list({"video seek 30000"});
    // The length itself is still a valid position; 60001 in the next row is the first that is not.
    QTest::newRow("position at the end") << paused + list({"position 60000"}) << list({"video seek 60000"});
    QTest::newRow("position beyond the length, or before the start: nothing")
        << paused + list({"position 60001", "position -1"}) << list({});
    // Unlike a relative seek, an absolute position is dropped until there is a length to check it
    // against.
    QTest::newRow("position before the length is known: nothing")
        << album + list({"state 5000 -1 paused", "mark", "position 1000"}) << list({});
    QTest::newRow("rate within the range") << paused + list({"rate 1.5"}) << list({"video rate 1.5"});
    QTest::newRow("rate 0 pauses") << playingAt5 + list({"rate 0"}) << list({"video pause"});
    // A rate out of range is dropped, not brought to the nearest bound, which is how the volume
    // below is treated.
    QTest::newRow("rate outside the range, or not a number: nothing")
        << paused + list({"rate 0.1", "rate 5", "rate -1", "rate nan"}) << list({});
    // Four events give three commands: 7 becomes 1, -3 becomes 0, and not-a-number is dropped.
    QTest::newRow("volume held to 0..1, not a number ignored")
        << paused + list({"volume 0.5", "volume 7", "volume -3", "volume nan"})
        << list({"video volume 0.5", "video volume 1", "video volume 0"});
    QTest::newRow("a seek's report") << paused + list({"seeked 20000 60000 paused"}) << list({"seeked 20000"});
    QTest::newRow("a stale page's report: nothing") << paused + list({"stale-state 1 2 playing"}) << list({});
}

void TestWatchSession::controlsFollowTheList()
{
    // QFETCH reads the row of the test now running, so script() picks up this function's data
    // although it has a different name.
    script();
}

void TestWatchSession::videoStateAndPosition()
{
    WatchSession& session = *m_session;
    QVERIFY(session.videoStopped());
    QVERIFY(!session.canStep(1)); // nothing listed: no row 0 to step to
    for (const QString& event : list({"open album", "rows c1 c2 c3", "turn"}))
        QVERIFY(run(event));
    QVERIFY(!session.videoStopped());
    QCOMPARE(session.nowPlaying().title, QStringLiteral("t-c1"));
    QCOMPARE(session.nowPlaying().playerAddress, QUrl(playerAddress(QStringLiteral("c1"))));
    // No report has come from the page yet, so the length is unknown and stands at -1.
    QCOMPARE(session.video().durationMs, -1);
    QVERIFY(session.canStep(1));
    QVERIFY(!session.canStep(-1));
    // canStep() counts from the selected row when there is one: from row 2, the last, there is no
    // way forward but one back, the reverse of the answers above for the playing row 0.
    session.setSelectedRow(2);
    QVERIFY(!session.canStep(1));
    QVERIFY(session.canStep(-1));

    // Paused, the position is the report's; playing, it moves on, to the end at most.
    QVERIFY(run(QStringLiteral("state 59990 60000 paused")));
    QCOMPARE(session.videoPositionNow(), 59'990);
    QVERIFY(run(QStringLiteral("stale-state 100 200 playing")));
    // The stale report claimed a length of 200; the earlier 60000 stands.
    QCOMPARE(session.video().durationMs, 60'000);
    QVERIFY(run(QStringLiteral("state 59000 60000 playing")));
    // The position is worked out from the last report and the clock: 59000 + 400 is 59400. After
    // another 1000 it would be 60400, which is held to the length of 60000.
    m_now += 400;
    QCOMPARE(session.videoPositionNow(), 59'400);
    m_now += 1000;
    QCOMPARE(session.videoPositionNow(), 60'000);

    QVERIFY(run(QStringLiteral("stop")));
    // Stopped differs from paused: a paused report leaves the stop standing, and only a playing
    // one ends it.
    QVERIFY(session.videoStopped());
    QVERIFY(run(QStringLiteral("state 0 60000 paused")));
    QVERIFY(session.videoStopped());
    QVERIFY(run(QStringLiteral("state 0 60000 playing")));
    QVERIFY(!session.videoStopped());

    // A newer load keeps the episode playing in the pane.
    QVERIFY(run(QStringLiteral("open other")));
    QCOMPARE(session.nowPlaying().title, QStringLiteral("t-c1"));
}

void TestWatchSession::pace_data()
{
    // As script(), with the announcement and the series' settings reported.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("reports");
    // Six rows, because the unattended cases need three episodes that begin by themselves after
    // c1, then the one that waits, then one more after it.
    const QStringList album = list({"open album", "rows c1 c2 c3 c4 c5 c6", "turn"});
    // Three episodes begun by themselves: c4 plays, unattended.
    const QStringList unattended = album + list({"end", "end", "end"});
    // The opening is marked at 20000 of 60000, within the first half, where a mark is accepted. c1
    // is still playing afterwards.
    const QStringList introAt20 = album + list({"state 20000 60000 paused", "intro"});
    const QStringList outroAt50 = album + list({"state 50000 60000 paused", "outro"}); // c1 ends there; c2 plays

    // The announcement: when it shows and goes.
    QTest::newRow("card: shown in the last 10 s")
        << album + list({"state 49999 60000 paused", "mark", "state 50000 60000 paused"}) << list({"card next 1"});
    // One millisecond short of the announcement: 60000 - 49999 leaves 10001, while 50000 leaves
    // exactly the 10000 at which it shows.
    QTest::newRow("card: not before them") << album + list({"mark", "state 49999 60000 paused"}) << list({});
    QTest::newRow("card: a seek back out of them hides it")
        << album + list({"state 55000 60000 paused", "mark", "seeked 30000 60000 paused"})
        << list({"seeked 30000", "card -"});
    // At a natural end the card goes first and the next episode's reports follow a turn later.
    // With "play now" below, the card goes in the middle of them, hence cardShown there.
    QTest::newRow("card: gone at the end, and the next row plays")
        << album + list({"state 59000 60000 paused", "mark", "end"}) << QStringList{QStringLiteral("card -")} + pacedPlaying(1, "c2");
    QTest::newRow("card: none with auto-next off")
        << album + list({"autonext off", "mark", "state 55000 60000 paused"}) << list({});
    QTest::newRow("card: none on the last row") << album + list({"choose 5", "mark", "state 55000 60000 paused"}) << list({});
    QTest::newRow("card: auto-next turned off while shown hides it")
        << album + list({"state 55000 60000 paused", "mark", "autonext off"}) << list({"card -"});
    QTest::newRow("cancel: the card goes, and nothing follows this end")
        << album + list({"state 55000 60000 paused", "mark", "cancel", "end"}) << list({"card -"});
    // Going back to 20000, before the card's time, ends the cancel, so reaching the last ten
    // seconds a second time announces the next row again.
    QTest::newRow("cancel holds for this end only: back before the card, it is announced again")
        << album + list({"state 55000 60000 paused", "cancel", "mark", "seeked 20000 60000 paused", "state 55000 60000 paused"})
        << list({"seeked 20000", "card next 1"});
    QTest::newRow("play now: the next row at once")
        << album + list({"state 55000 60000 paused", "mark", "now"}) << pacedPlaying(1, "c2", "1 -1 -1", 0, true);
    // c2 plays with the ending kept at 50000, so the last ten seconds are counted from there and
    // not from 60000: the card shows at 40000.
    QTest::newRow("card before the ending: its last 10 s")
        << outroAt50 + list({"state 39999 60000 paused", "mark", "state 40000 60000 paused"}) << list({"card next 2"});

    // Still watching: three episodes begin by themselves, the fourth waits.
    QTest::newRow("unattended: three begin by themselves")
        << album + list({"end", "end", "mark", "end"}) << pacedPlaying(3, "c4");
    // c2, c3 and c4 began by themselves. At the end of c4 the question appears for row 4, and no
    // player is asked for.
    QTest::newRow("unattended: the fourth waits for the question")
        << unattended + list({"mark", "end"}) << list({"card still 4"});
    QTest::newRow("unattended: no announcement before the end that waits")
        << unattended + list({"mark", "state 55000 60000 paused"}) << list({});
    // The answer plays c5, and the next end leads straight to c6: had the count not started again,
    // another question would stand there.
    QTest::newRow("unattended: continue plays it, and the count starts again")
        << unattended + list({"end", "mark", "now", "end"})
        << pacedPlaying(4, "c5", "1 -1 -1", 0, true) + pacedPlaying(5, "c6");
    QTest::newRow("unattended: a key or click starts the count again")
        << unattended + list({"user", "mark", "end"}) << pacedPlaying(4, "c5");
    // No card showed at 55000 because c5 was due to wait. Once the viewer acts it no longer is,
    // and the card appears at once, without a new report of the position.
    QTest::newRow("unattended: the viewer seen in the last 10 s brings the announcement")
        << unattended + list({"state 55000 60000 paused", "mark", "user"}) << list({"card next 4"});
    // Two episodes began by themselves before the choice. Had the chosen one counted as the third,
    // the end after it would ask instead of playing c3.
    QTest::newRow("unattended: a row chosen does not add to the count")
        << album + list({"end", "end", "choose 1", "mark", "end"}) << pacedPlaying(2, "c3");
    QTest::newRow("unattended: not asked when turned off")
        << unattended + list({"ask off", "mark", "end"}) << pacedPlaying(4, "c5");

    // Speed per series.
    const QStringList settled = album + list({"state 5000 60000 paused 1"});
    // A step is a quarter, from 1 to 1.25. The setting is reported before the command goes to the
    // video.
    QTest::newRow("speed: a step faster") << settled + list({"mark", "faster"}) << list({"series 1.25 -1 -1", "video rate 1.25"});
    QTest::newRow("speed: a step slower") << settled + list({"mark", "slower"}) << list({"series 0.75 -1 -1", "video rate 0.75"});
    // At the bound the step changes nothing, but the setting and the command are still sent again.
    QTest::newRow("speed: no faster than 2x")
        << settled + list({"speed 2", "mark", "faster"}) << list({"series 2 -1 -1", "video rate 2"});
    QTest::newRow("speed: no slower than 0.5x")
        << settled + list({"speed 0.5", "mark", "slower"}) << list({"series 0.5 -1 -1", "video rate 0.5"});
    // 1.4 lies between the steps 1.25 and 1.5 and goes to the nearer one.
    QTest::newRow("speed: set between steps, put on one") << settled + list({"mark", "speed 1.4"})
                                                          << list({"series 1.5 -1 -1", "video rate 1.5"});
    // The new episode's page first reports 1, and the series' rate is sent to it. Its next report,
    // at 1.5, agrees and brings no second command.
    QTest::newRow("speed: the next episode starts at it")
        << settled + list({"speed 1.5", "end", "mark", "state 0 60000 playing 1", "state 0 60000 playing 1.5"})
        << list({"video rate 1.5"});
    // The report still says 1 because the page had not yet carried out the command. Taking it for
    // a change by the viewer would put the series back to 1 at once.
    QTest::newRow("speed: a report from before the command is not the viewer's")
        << settled + list({"speed 1.5", "mark", "state 6000 60000 paused 1"}) << list({"video rate 1.5"});
    // The rate was settled at 1 and no command is pending, so 1.75 can only come from the viewer.
    // It is kept for the series, and no command goes back to the video, which already has it.
    QTest::newRow("speed: changed in the site's controls, kept")
        << settled + list({"mark", "state 5000 60000 paused 1.75"}) << list({"series 1.75 -1 -1"});
    QTest::newRow("speed: the site's beyond the bounds, kept at them")
        << settled + list({"mark", "state 5000 60000 paused 3", "state 5000 60000 paused 0.25"})
        << list({"series 2 -1 -1", "series 0.5 -1 -1"});
    // The rows have the same codes as before, yet the rate of 1.5 does not apply: the setting
    // belongs to the album's address and not to the episode.
    QTest::newRow("speed: another album at its own")
        << settled + list({"speed 1.5", "open other", "rows c1 c2", "turn", "mark", "state 0 60000 playing 1"})
        << list({});
    QTest::newRow("speed: a step with nothing playing does nothing") << list({"mark", "faster"}) << list({});
    // Opening the other album must not take over the settings for good: after the cancel, the next
    // episode reports 1.5 again.
    QTest::newRow("speed: a load cancelled by the viewer, the series' own still")
        << settled + list({"speed 1.5", "state 5000 60000 paused 1.5", "open other", "esc", "mark", "end"})
        << pacedPlaying(1, "c2", "1.5 -1 -1");

    // The opening and the ending.
    QTest::newRow("intro: marked where the video is") << album + list({"state 20000 60000 paused", "mark", "intro"})
                                                      << list({"series 1 20000 -1"});
    // With the length at -1 it cannot be judged whether the opening fits, so the first report
    // brings no seek. The second does, and the third, at 500, shows that the skip is made once and
    // not repeated while the seek is under way.
    QTest::newRow("intro: the next episode skips it once its length is known")
        << introAt20 + list({"end", "mark", "state 0 -1 playing", "state 0 60000 playing", "state 500 60000 playing"})
        << list({"video seek 20000"});
    // c2 is left at 30000 and comes back there, past the opening's end at 20000. Seeking would
    // throw the viewer back.
    QTest::newRow("intro: a saved place further in wins")
        << introAt20 + list({"choose 1", "progress 30000 60000", "choose 0", "choose 1", "mark", "state 30000 60000 playing"})
        << list({});
    QTest::newRow("intro: a saved place short of it, skipped to it")
        << introAt20 + list({"choose 1", "progress 15000 60000", "choose 0", "choose 1", "mark", "state 15000 60000 playing"})
        << list({"video seek 20000"});
    // The opening of 20000 is longer than the whole episode, so there is no seek. The card comes
    // at once because 3000 is already within the last ten seconds.
    QTest::newRow("intro: an episode shorter than the opening plays whole")
        << introAt20 + list({"end", "mark", "state 0 3000 playing"}) << list({"card next 2"});
    // 20000 is exactly half of 40000, and even that is not enough: the opening has to end before
    // the middle.
    QTest::newRow("intro: not skipped in an episode less than twice as long")
        << introAt20 + list({"end", "mark", "state 0 40000 playing"}) << list({});
    QTest::newRow("intro: an old opening beyond an episode's first half is not skipped")
        << album + list({"state 20000 60000 paused", "intro", "end", "mark", "state 0 39000 playing"}) << list({});
    // The card was already showing, since 50000 of 60000 is within the last ten seconds. The mark
    // ends the episode there, so the card goes and c2 begins with the new ending among its
    // settings.
    QTest::newRow("outro: marked, the episode has reached its end")
        << album + list({"state 50000 60000 paused", "mark", "outro"})
        << list({"series 1 -1 50000", "card -"}) + pacedPlaying(1, "c2", "1 -1 50000");
    // The ending at 50000 and the page's real end both arrive for c2 before the next episode has
    // begun. They count as one end: c3 follows, and c4 is not reached.
    QTest::newRow("outro: reaching it ends the episode, watched, the next follows")
        << outroAt50 + list({"state 49000 60000 paused", "mark", "state 50000 60000 paused", "end"})
        << QStringList{QStringLiteral("card -")} + pacedPlaying(2, "c3", "1 -1 50000");
    QTest::newRow("outro: with auto-next off, nothing follows it nor the real end")
        << outroAt50 + list({"autonext off", "mark", "state 50000 60000 playing", "state 59000 60000 playing", "end"})
        << list({});
    // c2 is only 45000 long, so the ending at 50000 cannot be reached. The card counts from the
    // real length, 40000 being within its last ten seconds, and the episode ends when its page
    // says so.
    QTest::newRow("outro: beyond an episode's length, its real end counts")
        << outroAt50 + list({"mark", "state 40000 45000 paused", "state 44999 45000 paused", "end"})
        << QStringList{QStringLiteral("card next 2"), QStringLiteral("card -")} + pacedPlaying(2, "c3", "1 -1 50000");
    QTest::newRow("outro: not in an episode's first half")
        << album + list({"state 29999 60000 paused", "mark", "outro"}) << list({});
    // In an episode of 120000 the mark at 50000 falls in the first half, so it is left out: no
    // card and no end, neither at 50000 nor when 100000 is well past it.
    QTest::newRow("outro: not applied to an episode more than twice as long")
        << outroAt50 + list({"mark", "state 50000 120000 paused", "state 100000 120000 paused"}) << list({});
    QTest::newRow("outro and intro forgotten") << introAt20 + list({"mark", "unmark"}) << list({"series 1 -1 -1"});
    QTest::newRow("speed undone: the video follows at once")
        << settled + list({"speed 1.5", "state 5000 60000 paused 1.5", "mark", "undo"})
        << list({"series 1 -1 -1", "video rate 1"});
    // The video still runs at 1.5 when the history is cleared. The series is back at 1, and one
    // command brings the video down to it; the old rate is not taken for the viewer's own wish.
    QTest::newRow("clearing the history forgets the series")
        << settled + list({"speed 1.5", "state 5000 60000 paused 1.5", "mark", "clear", "state 5000 60000 paused 1.5"})
        << list({"series 1 -1 -1", "recent", "video rate 1"});
}

void TestWatchSession::pace()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, reports);
    Reports said(*m_session, true);
    for (const QString& event : events) {
        QVERIFY2(run(event), qPrintable(event));
        if (event == QLatin1String("mark"))
            said.words.clear();
    }
    // A failed comparison of lists names just the first difference, so the whole sequence is
    // printed for it to be read in context.
    if (said.words != reports)
        qInfo().noquote() << said.words.join(QStringLiteral(" | "));
    QCOMPARE(said.words, reports);
}

void TestWatchSession::seriesKeptAcrossRestarts()
{
    // Marks an opening and a rate on one album and then plays another, so that the restart has two
    // series to keep apart.
    for (const QString& event : list({"open album", "rows c1 c2 c3", "turn", "state 20000 60000 paused 1", "intro",
                                      "speed 1.5", "state 30000 60000 paused 1.5", "open other", "rows d1", "turn",
                                      "state 0 60000 paused 1"}))
        QVERIFY2(run(event), qPrintable(event));
    // The second album plays at its own rate of 1 and has not taken over the 1.5 set a moment
    // before.
    QCOMPARE(m_session->seriesSettings().rate, 1.0);
    makeSession();
    connect(m_session.get(), &WatchSession::addressChanged, m_session.get(), &WatchSession::setAddressBoxText);
    for (const QString& event : list({"open album", "rows c1 c2 c3", "turn"}))
        QVERIFY(run(event));
    QCOMPARE(m_session->seriesSettings().rate, 1.5);
    QCOMPARE(m_session->seriesSettings().introEndMs, 20'000);
    // Never marked, so it has to come back as unmarked and not as 0.
    QCOMPARE(m_session->seriesSettings().outroStartMs, -1);
    QVERIFY(m_session->askStillWatching());
    m_session->setAskStillWatching(false);
    makeSession();
    QVERIFY(!m_session->askStillWatching());
}

QString TestWatchSession::marksShown() const
{
    const EpisodeListModel& episodes = m_session->episodes();
    QStringList rows;
    for (int row = 0; row < episodes.rowCount(); ++row) {
        const QModelIndex index = episodes.index(row, EpisodeListModel::TitleColumn);
        QString mark = index.data(EpisodeListModel::NowPlayingRole).toBool() ? QStringLiteral("*") : QString();
        // An episode that has no progress to show gives an invalid value here and not a share of
        // 0. Watched is asked first, so it wins over how far the episode got.
        const QVariant share = index.data(EpisodeListModel::ProgressRole);
        if (index.data(EpisodeListModel::WatchedRole).toBool())
            mark += QLatin1Char('w');
        else if (share.isValid())
            mark += QStringLiteral("p%1").arg(qRound(share.toDouble() * 100));
        else
            mark += QLatin1Char('-');
        rows << mark;
    }
    return rows.join(QLatin1Char(' '));
}

void TestWatchSession::listMarks_data()
{
    // c1 is listed twice (rows 0 and 2): its marks are on both.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("marks");
    const QStringList album = list({"open album", "rows c1 c2 c1 c3", "turn"});
    // c1 left a third of the way in, c2 playing.
    const QStringList leftEarly = album + list({"progress 20000 60000", "choose 1"});

    // c1 plays in row 0, but row 2 has the same code and shows the same mark.
    QTest::newRow("the first row plays, in both its rows; begun is no mark yet") << album << QStringLiteral("*- - *- -");
    QTest::newRow("left early: how far, in both rows") << leftEarly << QStringLiteral("p33 *- p33 -");
    // After c2 the next row is c1 again, which comes earlier in the series, so c3 in row 3 plays.
    QTest::newRow("played to its end: watched; the next episode plays, not c1 again")
        << leftEarly + list({"end"}) << QStringLiteral("p33 w p33 *-");
    // The earlier 50000 does not stand as the furthest point: the later 10000 of 60000 does, which
    // rounds to 17 percent.
    QTest::newRow("a seek back, then left: how far it then was")
        << leftEarly + list({"choose 0", "progress 50000 60000", "seeked 10000 60000 paused", "progress 10000 60000",
                             "choose 3"})
        << QStringLiteral("p17 - p17 *-");
    // The seek lands past the ending marked at 50000, so c1 is watched. It still carries the
    // playing mark because no turn runs after the seek, and the next episode would begin in one.
    QTest::newRow("a seek past the ending: watched")
        << album + list({"state 50000 60000 paused", "outro", "choose 3", "choose 0", "progress 10000 60000",
                         "seeked 55000 60000 paused"})
        << QStringLiteral("*w - *w -");
    // The progress of 55000 is reported after the ending was reached; it must not turn the watched
    // mark into "p92".
    QTest::newRow("the ending reached: watched, not how far it got")
        << album + list({"autonext off", "state 50000 60000 paused", "outro", "progress 55000 60000", "choose 1"})
        << QStringLiteral("w *- w -");
    QTest::newRow("marked watched by hand") << leftEarly + list({"watched 3"}) << QStringLiteral("p33 *- p33 w");
    // Takes away more than the watched mark: c1 was only begun, and its 33 percent goes too, in
    // both rows.
    QTest::newRow("marked unwatched: neither watched nor begun")
        << leftEarly + list({"end", "unwatched 1", "unwatched 0"}) << QStringLiteral("- - - *-");
    // There is no "turn", so c2 still plays from the first album while the new list is shown, and
    // both rows with its code are marked.
    QTest::newRow("another album: the playing episode's rows there are marked")
        << leftEarly + list({"open other", "rows c3 c2 c2"}) << QStringLiteral("- *- *-");
    QTest::newRow("history cleared: only the playing mark stays")
        << leftEarly + list({"end", "clear"}) << QStringLiteral("- - - *-");
}

void TestWatchSession::listMarks()
{
    QFETCH(QStringList, events);
    QFETCH(QString, marks);
    for (const QString& event : events)
        QVERIFY2(run(event), qPrintable(event));
    QCOMPARE(marksShown(), marks);
}

void TestWatchSession::seriesOrder_data()
{
    // An album lists its items twice: the title scan's rows, then the kw
    // scan's for the same codes (and now and then one of its own).
    QTest::addColumn<QString>("rows");
    QTest::addColumn<bool>("oneRow");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("ends");     // the codes each end plays, until "-": nothing follows
    QTest::addColumn<QString>("next");     // what a step forward from the start plays
    QTest::addColumn<QString>("previous"); // and a step back
    const QString doubled = QStringLiteral("c1 c2 c3 c1 c2 c3");
    // c4 stands among the second half's rows alone, so by first appearance the series runs c1, c2,
    // c3, c4.
    const QString kwOwn = QStringLiteral("c1 c2 c3 c1 c4 c3");
    // The same expectations for both settings: hiding the repeated rows must not change what
    // follows what.
    for (const bool oneRow : {false, true}) {
        const char* shown = oneRow ? "one row per episode" : "every row";
        QTest::addRow("%s: the first title row", shown) << doubled << oneRow << 0 << "c2 c3 -" << "c2" << "-";
        // Row 3 comes after row 2 in the list, but it is c1 again, which the series has already
        // passed, so nothing follows.
        QTest::addRow("%s: the last title row", shown) << doubled << oneRow << 2 << "-" << "-" << "c2";
        // Starting from the repeated row of c1 gives the same answers as from its first row: the
        // place in the series goes by the code and not by the row.
        QTest::addRow("%s: the first kw row", shown) << doubled << oneRow << 3 << "c2 c3 -" << "c2" << "-";
        QTest::addRow("%s: a kw row between", shown) << doubled << oneRow << 4 << "c3 -" << "c3" << "c1";
        QTest::addRow("%s: the last kw row", shown) << doubled << oneRow << 5 << "-" << "-" << "c2";
        QTest::addRow("%s: a code of the kw rows alone comes last", shown) << kwOwn << oneRow << 2 << "c4 -" << "c4" << "c2";
        QTest::addRow("%s: from it, nothing follows", shown) << kwOwn << oneRow << 4 << "-" << "-" << "c3";
    }
}

void TestWatchSession::seriesOrder()
{
    QFETCH(QString, rows);
    QFETCH(bool, oneRow);
    QFETCH(int, start);
    QFETCH(QString, ends);
    QFETCH(QString, next);
    QFETCH(QString, previous);
    WatchSession& session = *m_session;
    session.setOneRowPerEpisode(oneRow);
    for (const QString& event : {QStringLiteral("open album"), QStringLiteral("rows ") + rows, QStringLiteral("turn")})
        QVERIFY(run(event));
    // Every row is kept; the setting only hides the repeated ones.
    const QStringList codes = rows.split(QLatin1Char(' '));
    QCOMPARE(session.episodes().rowCount(), codes.size());
    // For "c1 c2 c3 c1 c4 c3" that is six rows kept and four shown.
    QCOMPARE(session.shownEpisodes().rowCount(), oneRow ? QSet<QString>(codes.cbegin(), codes.cend()).size() : codes.size());

    // The code played by an event, "-" for none.
    QString played;
    QObject::connect(&session, &WatchSession::playerDue, this, [&](const QString& address) {
        for (const QString& code : codes) {
            if (playerAddress(code) == address)
                played = code;
        }
    });
    // Set to "-" before each event, so an event that plays nothing cannot pass with the code of
    // the one before.
    const auto playedAfter = [&](const QString& event) {
        played = QStringLiteral("-");
        run(event);
        return played;
    };
    const QString startEvent = QStringLiteral("choose %1").arg(start);
    QCOMPARE(playedAfter(startEvent), codes.at(start));
    // What the buttons offer has to agree with what the steps below really do.
    QCOMPARE(session.canStep(1), next != QLatin1String("-"));
    QCOMPARE(session.canStep(-1), previous != QLatin1String("-"));
    QCOMPARE(playedAfter(QStringLiteral("step 1")), next);
    // The step moved the session on, so the start is played again before each further question is
    // put to it.
    run(startEvent);
    QCOMPARE(playedAfter(QStringLiteral("step -1")), previous);
    run(startEvent);
    // At most two episodes begin by themselves here, too few for the question whether the viewer
    // is still watching to come in between.
    for (const QString& expected : ends.split(QLatin1Char(' '))) {
        // Announced before its end as the row that then plays.
        QVERIFY(run(QStringLiteral("state 55000 60000 paused")));
        QCOMPARE(session.upNext().kind == WatchSession::UpNext::NextEpisode, expected != QLatin1String("-"));
        // Compared by code, since the test does not care which of an episode's two rows is
        // announced.
        if (expected != QLatin1String("-"))
            QCOMPARE(session.episodes().playCode(session.upNext().row), expected);
        QCOMPARE(playedAfter(QStringLiteral("end")), expected);
        if (expected == QLatin1String("-"))
            QVERIFY(!session.canStep(1));
    }
}

void TestWatchSession::rowsOfOneCodeAreOneEpisode()
{
    // c1 is left at 20000 through its first row, and c2 is played, so that coming back to c1
    // really starts it again.
    for (const QString& event : list({"open album", "rows c1 c2 c3 c1 c2 c3", "turn", "progress 20000 60000", "choose 1"}))
        QVERIFY(run(event));
    const EpisodeListModel& episodes = m_session->episodes();
    const auto watched = [&episodes](int row) { return episodes.data(episodes.index(row, 0), EpisodeListModel::WatchedRole).toBool(); };
    // Its kw row continues it where its title row stopped.
    QSignalSpy due(m_session.get(), &WatchSession::playerDue);
    QVERIFY(run(QStringLiteral("choose 3")));
    // value() gives empty results if the signal never came, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(due.value(0).value(0).toString(), playerAddress(QStringLiteral("c1")));
    QCOMPARE(due.value(0).value(1).toLongLong(), 20'000);
    // Ended on either row, watched on both.
    QVERIFY(run(QStringLiteral("end")));
    QVERIFY(watched(0) && watched(3));
    QCOMPARE(m_session->nowPlaying().code, QStringLiteral("c2"));
    // Marked by hand on one, on both.
    m_session->markWatched(5, true);
    QVERIFY(watched(2) && watched(5));
    m_session->markWatched(0, false);
    QVERIFY(!watched(0) && !watched(3));
    // Hidden watched rows go together: c3's two; c1 (unmarked) and c2 (only
    // begun) stay in both of theirs.
    m_session->setFilter(QString(), true);
    // Six rows less the two of c3 leaves four.
    QCOMPARE(m_session->shownEpisodes().rowCount(), 4);
}

void TestWatchSession::seriesNotesAndUndo_data()
{
    // The notes said ("+undo": with 撤销), and the series' settings at the end.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QString>("series");
    const QStringList album = list({"open album", "rows c1 c2 c3", "turn"});
    const QStringList introAt20 = album + list({"state 20000 60000 paused", "intro"});
    const QString introNote = QStringLiteral("片头到 0:20 结束 +undo");

    QTest::newRow("intro in the first half: taken") << introAt20 << QStringList{introNote} << "1 20000 -1";
    // 30000 of 60000 is exactly the middle, which already counts as the second half.
    QTest::newRow("intro in the second half: refused")
        << album + list({"state 30000 60000 paused", "intro"}) << list({"片头只能标在前半集"}) << "1 -1 -1";
    QTest::newRow("intro near the end (a slip of the key): refused")
        << album + list({"state 62000 65000 playing", "intro"}) << list({"片头只能标在前半集"}) << "1 -1 -1";
    // A mark at position 0 would describe an opening of no length, so it is taken as removing the
    // mark, and that can be undone as well.
    QTest::newRow("intro at the start: cleared")
        << introAt20 + list({"state 0 60000 paused", "intro"}) << QStringList{introNote, QStringLiteral("已清除片头 +undo")}
        << "1 -1 -1";
    QTest::newRow("outro in the first half: refused")
        << album + list({"state 29999 60000 paused", "outro"}) << list({"片尾只能标在后半集"}) << "1 -1 -1";
    // 2530000 ms are 2530 seconds, 42 minutes and 10 seconds, and lie past the middle at 1500000.
    QTest::newRow("outro in the second half: taken")
        << album + list({"state 2530000 3000000 paused", "outro"}) << list({"片尾从 42:10 开始 +undo"}) << "1 -1 2530000";
    QTest::newRow("speed") << album + list({"state 5000 60000 paused 1", "faster"}) << list({"播放速度 1.25× +undo"})
                           << "1.25 -1 -1";
    QTest::newRow("cleared") << introAt20 + list({"unmark"}) << QStringList{introNote, QStringLiteral("已清除片头片尾 +undo")}
                             << "1 -1 -1";
    QTest::newRow("nothing playing: no note") << list({"faster", "intro", "outro", "unmark", "undo"}) << QStringList()
                                              << "1 -1 -1";

    // The tenth second still counts: undo works after 10000 and, in the next row, no longer after
    // 10001.
    QTest::newRow("undo within 10 s: as it was")
        << introAt20 + list({"later 10000", "undo"}) << QStringList{introNote, QStringLiteral("已撤销")} << "1 -1 -1";
    QTest::newRow("undo after 10 s: nothing") << introAt20 + list({"later 10001", "undo"}) << QStringList{introNote}
                                              << "1 20000 -1";
    // Just the latest change is kept for undoing. The first undo takes the speed back; the second
    // finds nothing and is silent, so the opening marked before it stays.
    QTest::newRow("undo takes back the last change, once")
        << introAt20 + list({"faster", "undo", "undo"})
        << QStringList{introNote, QStringLiteral("播放速度 1.25× +undo"), QStringLiteral("已撤销")} << "1 20000 -1";
    // The refused mark at 40000 must not take the place of the accepted one, which the undo then
    // still takes back.
    QTest::newRow("a refused mark changes nothing, and the change before stays undoable")
        << introAt20 + list({"state 40000 60000 paused", "intro", "undo"})
        << QStringList{introNote, QStringLiteral("片头只能标在前半集"), QStringLiteral("已撤销")} << "1 -1 -1";
    // The mark ended c1 and c2 began. The undo removes the ending from the series and says so.
    QTest::newRow("undo of the ending, after it ended the episode: the series only")
        << album + list({"state 50000 60000 paused", "outro", "undo"})
        << list({"片尾从 0:50 开始 +undo", "已撤销"}) << "1 -1 -1";
    // Without this, an undo would write settings of the forgotten series back into the history.
    QTest::newRow("undo after the history is cleared: nothing comes back")
        << introAt20 + list({"clear", "undo"}) << QStringList{introNote} << "1 -1 -1";
}

void TestWatchSession::seriesNotesAndUndo()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, notes);
    QFETCH(QString, series);
    QStringList said;
    // Whether the note offers an undo is added to the text, so one list checks both.
    connect(m_session.get(), &WatchSession::seriesNote, this, [&said](const QString& text, bool canUndo) {
        said << (canUndo ? text + QStringLiteral(" +undo") : text);
    });
    for (const QString& event : events)
        QVERIFY2(run(event), qPrintable(event));
    QCOMPARE(said, notes);
    // The album's, whatever plays now.
    const SeriesSettings kept = m_history->series(kAlbum);
    // Read from the history and not from the session, so what is checked is what was stored for
    // the album.
    QCOMPARE(QStringLiteral("%1 %2 %3").arg(kept.rate).arg(kept.introEndMs).arg(kept.outroStartMs), series);
}

void TestWatchSession::emptyListSaysWhy_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("text");
    const QString nothing = QStringLiteral("此页没有找到剧集");
    QTest::newRow("no load yet") << QStringList() << QString();
    QTest::newRow("a page without rows") << list({"open album", "page 200"}) << nothing;
    // Without a status the text is the plain one, the same as for a page answered with 200.
    QTest::newRow("the status not known") << list({"open album", "rows"}) << nothing;
    QTest::newRow("an error page") << list({"open album", "page 404"}) << nothing + QStringLiteral("\n服务器返回 404");
    QTest::newRow("a server's failure") << list({"open album", "page 503"}) << nothing + QStringLiteral("\n服务器返回 503");
    // 302 is below 400, where the errors begin, so the status is not mentioned although the list
    // is empty.
    QTest::newRow("a redirect's status is no error") << list({"open album", "page 302"}) << nothing;
    QTest::newRow("an error page with rows: listed, nothing said")
        << list({"open album", "page 404 c1 c2", "turn"}) << QString();
    QTest::newRow("rows") << list({"open album", "rows c1", "turn"}) << QString();
    QTest::newRow("the next load starts: gone") << list({"open album", "page 404", "open other"}) << QString();
    QTest::newRow("refused: gone") << list({"open album", "page 404", "open bad"}) << QString();
    // The text comes back with the list, including the 404 of the page that was first shown.
    QTest::newRow("a cancelled load: what the list said before")
        << list({"open album", "page 404", "open other", "esc"}) << nothing + QStringLiteral("\n服务器返回 404");
}

void TestWatchSession::emptyListSaysWhy()
{
    QFETCH(QStringList, events);
    QFETCH(QString, text);
    QString said;
    connect(m_session.get(), &WatchSession::emptyListTextChanged, this, [&said](const QString& now) { said = now; });
    for (const QString& event : events)
        QVERIFY2(run(event), qPrintable(event));
    QCOMPARE(m_session->emptyListText(), text);
    // The last signal has to agree with the property, or a window that listens only to the signal
    // would show an old text. `said` starts empty, which also fits the rows in which nothing is
    // ever said.
    QCOMPARE(said, text);
}

// Runs with a QCoreApplication and no window system, yet with the event loop that
// runPendingTurns() needs.
QTEST_GUILESS_MAIN(TestWatchSession)
#include "tst_watchsession.moc"
