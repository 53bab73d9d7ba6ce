// Watching a series with the real program against the demo site, ended and
// started again as a session ends it (SIGTERM) or as a crash does (SIGKILL):
// played rows come back marked, a saved position is continued, and a kill in
// the middle of writing leaves a history file holding every write the
// program reported done. What was saved is read from the history file once
// the program has ended; what only the window knows (a row's mark, where
// playing began, a write done) from its korvani.history debug lines on
// standard error. Run under xvfb-run (see tests/CMakeLists.txt).

#include "e2e/DemoSiteProcess.h"

#include "common/Hosts.h"
#include "episodes/EpisodeScan.h"
#include "episodes/PlayerAddress.h"
#include "web/PageRequest.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace korvani;
using namespace korvani::test;

namespace {

const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/SeriesWindow1.html");
const QString kHistoryDebug = QStringLiteral("korvani.history.debug=true");
const QString kHistoryFile = QStringLiteral("data/Korvani/history.sqlite");
// Hand-overs played before the kill may come: each saves the one before.
constexpr int kPlaysBeforeKill = 5;

// One change the program reported recording, from its "change N: …" line.
struct Change {
    enum class Kind { Position, Title, AlbumCode };
    Kind kind = Kind::Position;
    QString key;   // the code, or the address
    QString value; // position/duration/finished, the title, or the album's code
};

// What the history file holds, keyed as the changes are.
struct FileContents {
    QString check;
    QHash<QString, QString> positions;  // code -> "position/duration/finished"
    QHash<QString, QString> titles;     // address -> title
    QHash<QString, QString> albumCodes; // address -> last code
};

FileContents readHistoryFile(const QString& path)
{
    FileContents contents;
    const QString connection = QStringLiteral("serieswindow-check");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
                contents.check = query.value(0).toString();
            query.exec(QStringLiteral("SELECT code, position_ms, duration_ms, finished FROM episodes"));
            while (query.next())
                contents.positions.insert(query.value(0).toString(), QStringLiteral("%1/%2/%3")
                                                                         .arg(query.value(1).toLongLong())
                                                                         .arg(query.value(2).toLongLong())
                                                                         .arg(query.value(3).toInt()));
            query.exec(QStringLiteral("SELECT address, title, last_code FROM addresses"));
            while (query.next()) {
                contents.titles.insert(query.value(0).toString(), query.value(1).toString());
                contents.albumCodes.insert(query.value(0).toString(), query.value(2).toString());
            }
        } else {
            contents.check = QStringLiteral("does not open");
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return contents;
}

} // namespace

class TestSeriesWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void playedRowIsMarkedAfterRestart();
    void savedPositionContinuesAfterRestartAndStartsOver();
    void killedMidWriteKeepsEveryReportedWrite();

private:
    // Starts the program and waits for its start-up steps; false on failure.
    bool start(const QStringList& arguments);
    void endBySigterm();
    // The program's korvani.history lines so far, without the category.
    QStringList historyLines();
    // Waits for a history line matching `pattern`; returns its match.
    QRegularExpressionMatch waitForLine(const QString& pattern, int timeoutMs = 30000);
    EpisodeRows rowsOf(const QString& album) const;

    std::unique_ptr<QTemporaryDir> m_home;
    DemoSiteProcess m_site;
    QProcess m_korvani;
    QByteArray m_errors;  // the running program's standard error
    QByteArray m_earlier; // the test's earlier runs', shown on a failure
};

void TestSeriesWindow::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    QVERIFY(makeProgramHome(m_home->path()));
    // The clip ends within a test's time; what plays next is not these tests' matter.
    QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("config/Korvani")));
    QFile settings(m_home->filePath(QStringLiteral("config/Korvani/settings.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Playback]\nNextEpisodePlaysByItself=false\n");
    settings.close();
    const QString failure = m_site.start(m_home->filePath(QStringLiteral("requests.log")));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestSeriesWindow::cleanup()
{
    if (m_korvani.state() != QProcess::NotRunning) {
        m_korvani.kill();
        m_korvani.waitForFinished();
    }
    if (QTest::currentTestFailed())
        qInfo().noquote() << "the program's standard error:\n"
                          << QString::fromUtf8(m_earlier + m_errors + m_korvani.readAllStandardError());
    m_earlier.clear();
    m_errors.clear();
    m_site.stop();
}

bool TestSeriesWindow::start(const QStringList& arguments)
{
    m_earlier += m_errors;
    m_errors.clear();
    const QString failure =
        startWindowProgram(m_korvani, QStringLiteral(KORVANI_EXECUTABLE), m_home->path(), m_site, arguments, kHistoryDebug);
    if (!failure.isEmpty())
        qWarning().noquote() << failure;
    return failure.isEmpty();
}

void TestSeriesWindow::endBySigterm()
{
    endProgram(m_korvani);
    QCOMPARE(m_korvani.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_korvani.exitCode(), 0);
    m_errors += m_korvani.readAllStandardError();
}

QStringList TestSeriesWindow::historyLines()
{
    m_errors += m_korvani.readAllStandardError();
    static const QString prefix = QStringLiteral("korvani.history: ");
    QStringList lines;
    // Only whole lines: the last one may still be on its way.
    for (const QString& line : QString::fromUtf8(m_errors.left(m_errors.lastIndexOf('\n') + 1)).split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            lines << line.mid(prefix.size());
    }
    return lines;
}

QRegularExpressionMatch TestSeriesWindow::waitForLine(const QString& pattern, int timeoutMs)
{
    const QRegularExpression expression(QStringLiteral("^") + pattern + QStringLiteral("$"));
    QRegularExpressionMatch found;
    (void)QTest::qWaitFor(
        [&] {
            for (const QString& line : historyLines()) {
                found = expression.match(line);
                if (found.hasMatch())
                    return true;
            }
            return false;
        },
        timeoutMs);
    return found;
}

EpisodeRows TestSeriesWindow::rowsOf(const QString& album) const
{
    // The site process answers as every host; the test's http_proxy points at it.
    return scanPage(album, HttpRequestText(album, kMethodGet, QString(), kVideoPageCharset));
}

void TestSeriesWindow::playedRowIsMarkedAfterRestart()
{
    const EpisodeRows rows = rowsOf(kAlbum);
    QVERIFY(rows.size() >= 3);
    const QString first = rows.value(0).code;
    // Marks go by the code played: a row repeating it is marked with it.
    QStringList marked;
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.value(row).code == first)
            marked << QString::number(row);
    }
    QVERIFY(start({kAlbum}));
    // Nothing watched yet; then the first row plays.
    QVERIFY2(waitForLine(QStringLiteral("%1 rows listed, 0 watched before").arg(rows.size())).hasMatch(),
             "the album was not listed with no marks");
    QVERIFY(waitForLine(QRegularExpression::escape(first) + QStringLiteral(" first reported at \\d+ of \\d+ ms")).hasMatch());
    endBySigterm();
    QVERIFY(readHistoryFile(m_home->filePath(kHistoryFile)).positions.contains(first));

    // The same album again: the played rows, and only they, come up marked
    // before anything plays.
    QVERIFY(start({kAlbum}));
    const QRegularExpressionMatch again = waitForLine(QStringLiteral("(\\d+) rows listed, (\\d+) watched before.*"));
    QVERIFY2(again.hasMatch(), "the album was not listed again");
    const QString expected = QStringLiteral("%1 rows listed, %2 watched before: %3")
                                 .arg(rows.size())
                                 .arg(marked.size())
                                 .arg(marked.join(QStringLiteral(", ")));
    QCOMPARE(again.captured(0), expected);
    endBySigterm();
}

void TestSeriesWindow::savedPositionContinuesAfterRestartAndStartsOver()
{
    const EpisodeRows rows = rowsOf(kAlbum);
    QVERIFY(rows.size() >= 3);
    const QString first = rows.value(0).code;
    const QString code = QRegularExpression::escape(first);
    QVERIFY(start({kAlbum}));
    // Played from the start, then saved past the point from which it is continued.
    const QRegularExpressionMatch began = waitForLine(code + QStringLiteral(" first reported at (\\d+) of (\\d+) ms"));
    QVERIFY2(began.hasMatch(), "the first row did not play");
    QVERIFY(began.captured(1).toLongLong() < 2000);
    const qint64 duration = began.captured(2).toLongLong();
    QVERIFY(waitForLine(QStringLiteral("change \\d+: ") + code + QStringLiteral(" at (1[1-9]|[2-9]\\d)\\d{3} of \\d+ ms")).hasMatch());
    endBySigterm();
    const QStringList savedFields =
        readHistoryFile(m_home->filePath(kHistoryFile)).positions.value(first).split(QLatin1Char('/'));
    QCOMPARE(savedFields.size(), 3);
    const qint64 saved = savedFields.at(0).toLongLong();
    QVERIFY2(saved > 10'000 && saved < duration - 30'000, qPrintable(QString::number(saved)));

    QVERIFY(start({kAlbum}));
    const QRegularExpressionMatch continued = waitForLine(code + QStringLiteral(" first reported at (\\d+) of \\d+ ms"));
    QVERIFY2(continued.hasMatch(), "the first row did not play again");
    const qint64 at = continued.captured(1).toLongLong();
    QVERIFY2(qAbs(at - saved) < 1000, qPrintable(QStringLiteral("saved at %1 ms, continued at %2 ms").arg(saved).arg(at)));

    // 从头播放, reached by keys as a user without a mouse reaches it: the
    // address box, then Tab past the button and the list into the player,
    // whose one focusable element is the notice's button. Chromium settles
    // the focus a Tab gives the pane in its own time: a press that came
    // before it shows at the next save (every 5 s) and is made once more,
    // the way there included, while the notice still shows (8 s).
    const QRegularExpression save(QStringLiteral("^change \\d+: ") + code + QStringLiteral(" at (\\d+) of \\d+ ms$"));
    const auto saves = [&] {
        QList<qint64> positions;
        for (const QString& line : historyLines()) {
            if (const QRegularExpressionMatch match = save.match(line); match.hasMatch())
                positions << match.captured(1).toLongLong();
        }
        return positions;
    };
    const auto typeKeys = [](const QStringList& keys) {
        QProcess typing;
        typing.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(KORVANI_TYPE_KEYS), QStringLiteral("Korvani")} + keys);
        if (!typing.waitForFinished(10000))
            return -1;
        if (typing.exitCode() != 0 && typing.exitCode() != 77)
            qWarning() << typing.readAllStandardError();
        return typing.exitCode();
    };
    const int toPlayer = typeKeys({QStringLiteral("ctrl+l"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab")});
    if (toPlayer == 77)
        QSKIP("python3-xlib is missing: 从头播放 not pressed");
    QCOMPARE(toPlayer, 0);
    qint64 next = -1;
    for (int press = 0; press < 2 && (next < 0 || next >= 10'000); ++press) {
        const qsizetype before = saves().size();
        const QStringList again{QStringLiteral("ctrl+l"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab")};
        QCOMPARE(typeKeys((press == 0 ? QStringList{} : again) + QStringList{QStringLiteral("space")}), 0);
        QVERIFY(QTest::qWaitFor([&] { return saves().size() > before; }, 10000));
        next = saves().at(before);
        if (next >= 10'000)
            qInfo("press %d: saved at %lld ms", press + 1, next);
    }
    // Started over: saved near the start, not past where it continued.
    QVERIFY2(next < 10'000, qPrintable(QStringLiteral("saved at %1 ms after 从头播放").arg(next)));
    endBySigterm();
}

void TestSeriesWindow::killedMidWriteKeepsEveryReportedWrite()
{
    QVERIFY(start({}));
    // The highest number a line of the history log names in `pattern`.
    const auto highest = [this](const QRegularExpression& pattern) {
        quint64 most = 0;
        for (const QString& line : historyLines()) {
            const QRegularExpressionMatch match = pattern.match(line);
            if (match.hasMatch())
                most = std::max(most, match.captured(1).toULongLong());
        }
        return most;
    };
    static const QRegularExpression writtenLine(QStringLiteral("^changes through (\\d+) written$"));
    static const QRegularExpression changeLine(QStringLiteral("^change (\\d+): (.*)$"));
    const auto written = [&] { return highest(writtenLine); };
    const auto lastChange = [&] { return highest(changeLine); };
    const auto plays = [this] { return historyLines().filter(QStringLiteral(" first reported at ")).size(); };
    // Album after album handed over by a second launch, each listed and its
    // first row played, the one before saved where it was; once a few
    // batches are written, killed as soon as a change is recorded that is
    // not yet written.
    bool killed = false;
    for (int album = 0; album < 20 && !killed; ++album) {
        const quint64 before = lastChange();
        const qsizetype played = plays();
        QProcess again;
        again.setProcessEnvironment(m_korvani.processEnvironment());
        again.start(QStringLiteral(KORVANI_EXECUTABLE),
                    {QStringLiteral("http://www.videosite.example/albumplay/KillMidWrite%1.html").arg(album)});
        QVERIFY(QTest::qWaitFor(
            [&] {
                const quint64 last = lastChange();
                killed = album >= kPlaysBeforeKill && last > before && last > written();
                return killed || plays() > played;
            },
            30000));
        if (killed)
            m_korvani.kill();
        QVERIFY(again.state() == QProcess::NotRunning || again.waitForFinished(10000));
        QCOMPARE(again.exitCode(), 0);
    }
    QVERIFY2(killed, "never caught a change before it was written");
    QVERIFY(m_korvani.waitForFinished(15000));
    QCOMPARE(m_korvani.exitStatus(), QProcess::CrashExit);
    m_errors += m_korvani.readAllStandardError();

    // Every change the program reported, by sequence number.
    static const QRegularExpression position(QStringLiteral("^(\\S+) at (\\d+) of (\\d+) ms( \\(finished\\))?$"));
    static const QRegularExpression title(QStringLiteral("^address (\\S+) titled (.*)$"));
    static const QRegularExpression albumCode(QStringLiteral("^address (\\S+) last played (\\S*)$"));
    QMap<quint64, Change> changes;
    for (const QString& line : historyLines()) {
        const QRegularExpressionMatch match = changeLine.match(line);
        if (!match.hasMatch())
            continue;
        const QString what = match.captured(2);
        Change change;
        if (const auto m = position.match(what); m.hasMatch())
            change = {Change::Kind::Position, m.captured(1),
                      QStringLiteral("%1/%2/%3").arg(m.captured(2), m.captured(3)).arg(m.hasCaptured(4) ? 1 : 0)};
        else if (const auto t = title.match(what); t.hasMatch())
            change = {Change::Kind::Title, t.captured(1), t.captured(2)};
        else if (const auto a = albumCode.match(what); a.hasMatch())
            change = {Change::Kind::AlbumCode, a.captured(1), a.captured(2)};
        else
            QFAIL(qPrintable(QStringLiteral("a change these checks do not know: ") + what));
        changes.insert(match.captured(1).toULongLong(), change);
    }
    const quint64 done = written();
    QVERIFY(!changes.isEmpty());
    QVERIFY2(changes.lastKey() > done, "nothing was waiting to be written");

    qInfo("killed with changes %llu to %llu not reported written", done + 1, changes.lastKey());
    const FileContents file = readHistoryFile(m_home->filePath(kHistoryFile));
    QCOMPARE(file.check, QStringLiteral("ok"));
    const auto holds = [&](Change::Kind kind) -> const QHash<QString, QString>& {
        return kind == Change::Kind::Position ? file.positions : kind == Change::Kind::Title ? file.titles : file.albumCodes;
    };
    // Each key holds its last change reported done, or one that came after it.
    QHash<QPair<int, QString>, quint64> lastDone;
    for (auto it = changes.cbegin(); it != changes.cend() && it.key() <= done; ++it)
        lastDone.insert({static_cast<int>(it->kind), it->key}, it.key());
    // Positions of episodes that played, among what was reported written.
    QVERIFY(std::any_of(changes.cbegin(), std::as_const(changes).upperBound(done), [](const Change& change) {
        return change.kind == Change::Kind::Position && !change.value.startsWith(QLatin1Char('0'));
    }));
    for (auto last = lastDone.cbegin(); last != lastDone.cend(); ++last) {
        const Change::Kind kind = static_cast<Change::Kind>(last.key().first);
        const QString& key = last.key().second;
        const std::optional<QString> stored =
            holds(kind).contains(key) ? std::optional<QString>(holds(kind).value(key)) : std::nullopt;
        QVERIFY2(stored, qPrintable(QStringLiteral("change %1 (%2) is missing").arg(last.value()).arg(key)));
        bool accounted = false;
        for (auto it = changes.find(last.value()); it != changes.cend() && !accounted; ++it)
            accounted = it->kind == kind && it->key == key && it->value == *stored;
        QVERIFY2(accounted, qPrintable(QStringLiteral("%1 holds %2, older than change %3 (%4)")
                                           .arg(key, *stored)
                                           .arg(last.value())
                                           .arg(changes.value(last.value()).value)));
    }
}

QTEST_GUILESS_MAIN(TestSeriesWindow)
#include "tst_serieswindow.moc"
