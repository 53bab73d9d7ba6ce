// The history as a file of its own, through the real program's command line
// (korvani --export-history / --import-history, no window): exported from one
// profile and imported into a fresh one, the same marks, positions, series
// settings and followed series; merged into one with a history of its own,
// the later time wins and nothing goes; a table of bad files, each refused
// with one message and the database byte for byte as it was.

#include "follow/HistoryExchange.h"
#include "history/History.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace korvani;

namespace {

// Exercises history export and import from outside: a test writes a known history with fill,
// starts the built program on it through Profile::run, then inspects the database the program left
// behind. Each test makes temporary Profiles of its own, so no state passes between tests. The
// order matters: the History in fill is closed before the program starts, and the tests open or
// hash the database again once it has exited. The refusal test feeds in a table of bad inputs,
// largely spoilt copies of goodFile, and judges by exit code, stderr and a hash of the database.
const QString kAlbum = QStringLiteral("http://www.videosite.example/albumplay/Followed.html");
const QString kOtherAlbum = QStringLiteral("http://www.videosite.example/albumplay/Other.html");

// Takes milliseconds since the epoch, the unit of the JSON files, so times here and there compare
// directly: 1'700'000'000'000 lies between the 1600000000000 and 4000000000000 of the merge test.
QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// One profile's folders, as the program finds its history in them.
class Profile {
public:
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }
    // Has to be the file the program opens when XDG_DATA_HOME is data(); otherwise the tests would
    // fill and inspect a database the program does not use.
    QString historyPath() const { return data() + QStringLiteral("/Korvani/history.sqlite"); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Runs `korvani OPTION FILE`; the exit code, with what it wrote.
    int run(const QString& option, const QString& path, QString* out = nullptr, QString* err = nullptr) const
    {
        QProcess program;
        // The rest of the caller's environment is kept, but HOME and the XDG folders are pointed
        // into the temporary folder, so a run neither reads nor changes the history of whoever
        // runs the tests.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_dir.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("runtime")));
        // mkpath leaves permissions to the umask, while Qt warns on stderr about a runtime folder
        // that others can enter. Such a warning would upset the refusal test, which counts the
        // lines on stderr.
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner |
                                                                             QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(KORVANI_EXECUTABLE), {option, path});
        // False after sixty seconds, and also when the program could not be started. The -1 cannot
        // be mistaken for the 0 or 1 the tests compare with; out and err stay untouched on this
        // path.
        if (!program.waitForFinished(60000))
            return -1;
        if (out)
            *out = QString::fromUtf8(program.readAllStandardOutput());
        if (err)
            *err = QString::fromUtf8(program.readAllStandardError());
        // The exit code means nothing after a crash, so a crash is reported as -1 too.
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

private:
    // The folder is deleted together with the Profile. A History open on it has to be declared
    // after the Profile, so that it is destroyed first.
    QTemporaryDir m_dir;
};

// Blocks until the history reports a write numbered sequence or higher, so one wait on the last
// record is enough. The check runs the event loop while it waits. If it times out, the test is
// marked failed, but only this helper returns, not its caller.
void waitWritten(History& history, quint64 sequence)
{
    history.flush();
    QSignalSpy spy(&history, &History::written);
    QTRY_VERIFY(!spy.isEmpty() && spy.last().at(0).toULongLong() >= sequence);
}

// A history with a bit of everything.
void fill(const QString& path)
{
    // Closed when fill returns, so the program and hashOf find a database that this process no
    // longer holds open.
    History history(path);
    history.recordEpisodeAsOf(QStringLiteral("Watched1"), WatchedEpisode{60'000, 60'000, at(1'700'000'000'000), true});
    history.recordEpisodeAsOf(QStringLiteral("Begun2"), WatchedEpisode{30'000, 60'000, at(1'700'000'100'000), false});
    history.recordSeriesAsOf(kAlbum, SeriesSettings{1.5, 20'000, 50'000, at(1'700'000'200'000)});
    // Has a new code, a Chinese name and an error text, so a field that is lost or wrongly encoded
    // on the way through the file shows in the whole-record comparison.
    history.follow(FollowedSeries{kAlbum, QStringLiteral("追的剧"), {QStringLiteral("Watched1"), QStringLiteral("Begun2"),
                                  QStringLiteral("New3")}, {QStringLiteral("New3")}, {}, at(1'700'000'300'000),
                                  QStringLiteral("连接超时")});
    // Moves Begun2 from 30'000 to 31'000 without being given a time, unlike the calls above. It is
    // recorded last, and its sequence number is the one waited for.
    waitWritten(history, history.recordPosition(QStringLiteral("Begun2"), 31'000, 60'000) );
}

// Gives an empty array if the file can't be opened, so a caller must rule that out before
// comparing: two unreadable files would look equal.
QByteArray hashOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Returns SQLite's own verdict, "ok" for a sound database. If opening or the query fails the
// result stays null, which does not compare equal to "ok".
QString integrity(const QString& path)
{
    QString result;
    {
        // The handle and the query live in this inner block because removeDatabase must come after
        // both are gone; Qt otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
                result = query.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return result;
}

QJsonObject goodFile()
{
    // The smallest useful valid file: one entry in each list, so with can spoil a field of entry
    // 0. The merge test uses it as well and relies on its followed series not being kAlbum.
    return QJsonDocument::fromJson("{\"format\": \"korvani-history\", \"version\": 1,\n"
        "        \"episodes\": [{\"code\": \"E1\", \"positionMs\": 1000, \"durationMs\": 60000, \"finished\": false, \"lastWatchedMs\": 1800000000000}],\n"
        "        \"series\": [{\"address\": \"http://www.videosite.example/albumplay/X.html\", \"rate\": 1.25, \"introEndMs\": -1,\n"
        "                    \"outroStartMs\": 50000, \"lastUsedMs\": 1800000000000}],\n"
        "        \"followed\": [{\"address\": \"http://www.videosite.example/albumplay/X.html\", \"name\": \"X\", \"codes\": [\"E1\"],\n"
        "                      \"newCodes\": [], \"followedAtMs\": 1800000000000, \"checkedAtMs\": 0, \"checkError\": \"\"}]}")
        .object();
}

// Returns root with one field changed in the first entry of a list, which must not be empty. An
// undefined value removes the key instead.
QJsonObject with(QJsonObject root, const char* listName, const char* keyName, const QJsonValue& value)
{
    const QString list = QString::fromLatin1(listName);
    const QString key = QString::fromLatin1(keyName);
    QJsonArray items = root.value(list).toArray();
    QJsonObject first = items.at(0).toObject();
    if (value.isUndefined())
        first.remove(key);
    else
        first.insert(key, value);
    // Qt's JSON containers are values: first is a copy, as is items, so both have to be put back
    // or the change would be lost.
    items.replace(0, first);
    root.insert(list, items);
    return root;
}

QByteArray json(const QJsonObject& root)
{
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

class TestExchange : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exportedAndImportedIntoAFreshProfile();
    void mergeKeepsTheLaterAndDeletesNothing();
    void badFilesRefusedChangingNothing_data();
    void badFilesRefusedChangingNothing();
};

void TestExchange::exportedAndImportedIntoAFreshProfile()
{
    Profile mine;
    Profile fresh;
    fill(mine.historyPath());
    const QString file = mine.file(QStringLiteral("history.json"));
    QString out;
    QCOMPARE(mine.run(QStringLiteral("--export-history"), file, &out), 0);
    QVERIFY2(out.contains(QStringLiteral("已导出")), qPrintable(out));
    // Reads the export back through the parser first, so a malformed export is told apart from a
    // failing import. A file that can't be opened yields no bytes, which the parser refuses.
    QVERIFY(std::holds_alternative<HistoryFile>(readHistoryFile([&] {
        QFile read(file);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }())));
    QCOMPARE(fresh.run(QStringLiteral("--import-history"), file, &out), 0);
    // The message gives the counts from fill: two episodes, the settings of one series, one
    // followed series.
    QVERIFY2(out.contains(QStringLiteral("已导入：2 集、1 部剧的设置、1 部追剧")), qPrintable(out));

    History original(mine.historyPath());
    History imported(fresh.historyPath());
    QCOMPARE(imported.episodes().size(), 2);
    for (const QString& code : {QStringLiteral("Watched1"), QStringLiteral("Begun2")}) {
        const WatchedEpisode* a = original.episode(code);
        const WatchedEpisode* b = imported.episode(code);
        // Has to stay before the comparisons, which dereference both pointers.
        QVERIFY(a && b);
        QCOMPARE(b->positionMs, a->positionMs);
        QCOMPARE(b->durationMs, a->durationMs);
        QCOMPARE(b->finished, a->finished);
        QCOMPARE(b->lastWatched, a->lastWatched);
    }
    QVERIFY(imported.series(kAlbum).sameAs(original.series(kAlbum)));
    // Compared separately, so the test does not depend on whether sameAs looks at the time.
    QCOMPARE(imported.series(kAlbum).lastUsed, original.series(kAlbum).lastUsed);
    QCOMPARE(imported.followed().size(), 1);
    FollowedSeries a = original.followed().first();
    FollowedSeries b = imported.followed().first();
    // Evened out so the comparison of whole records can cover the remaining fields.
    b.followedAt = a.followedAt; // when it was followed here
    QCOMPARE(b, a);
}

void TestExchange::mergeKeepsTheLaterAndDeletesNothing()
{
    Profile profile;
    fill(profile.historyPath());
    QJsonObject root = goodFile();
    // Older than the profile's own: it stays; newer: it wins; new: added.
    const QJsonObject other = QJsonDocument::fromJson("{\n"
        "        \"episodes\": [\n"
        "            {\"code\": \"Watched1\", \"positionMs\": 5, \"durationMs\": 60000, \"finished\": false, \"lastWatchedMs\": 1600000000000},\n"
        "            {\"code\": \"Begun2\", \"positionMs\": 45000, \"durationMs\": 60000, \"finished\": false, \"lastWatchedMs\": 4000000000000},\n"
        "            {\"code\": \"Elsewhere\", \"positionMs\": 7000, \"durationMs\": 60000, \"finished\": false, \"lastWatchedMs\": 1650000000000}],\n"
        "        \"series\": [{\"address\": \"http://www.videosite.example/albumplay/Followed.html\", \"rate\": 0.5, \"introEndMs\": -1,\n"
        "                    \"outroStartMs\": -1, \"lastUsedMs\": 1000}]}").object();
    // Only these two lists are replaced. The followed list is still the one from goodFile, with
    // X.html, and that is the second series counted at the end.
    root.insert(QStringLiteral("episodes"), other.value(QStringLiteral("episodes")));
    root.insert(QStringLiteral("series"), other.value(QStringLiteral("series")));
    const QString file = profile.file(QStringLiteral("other.json"));
    QFile write(file);
    QVERIFY(write.open(QIODevice::WriteOnly));
    write.write(json(root));
    // Closing flushes the buffered bytes, so the program reads a complete file.
    write.close();
    QCOMPARE(profile.run(QStringLiteral("--import-history"), file), 0);

    History history(profile.historyPath());
    // The incoming entry says unfinished at 5 ms, but its time 1600000000000 is earlier than the
    // 1'700'000'000'000 from fill, so the stored mark remains.
    QVERIFY(history.episode(QStringLiteral("Watched1"))->finished);
    // The profile's last write to Begun2 was given no time, so the incoming one is set far ahead,
    // at 4000000000000, and 45'000 replaces 31'000.
    QCOMPARE(history.episode(QStringLiteral("Begun2"))->positionMs, 45'000);
    QCOMPARE(history.episode(QStringLiteral("Elsewhere"))->positionMs, 7'000);
    // The incoming rate 0.5 was last used at 1000 ms after the epoch, long before the stored
    // settings, so 1.5 stays.
    QCOMPARE(history.series(kAlbum).rate, 1.5);
    QCOMPARE(history.followed().size(), 2);
    // The file does not mention this series, so its record, error text included, has to come
    // through the merge intact.
    QCOMPARE(history.followedSeries(kAlbum)->checkError, QStringLiteral("连接超时"));
}

void TestExchange::badFilesRefusedChangingNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QJsonObject good = goodFile();
    QTest::newRow("not JSON") << QByteArray("{\"format\": \"korvani-history\", ");
    QTest::newRow("not an object") << QByteArray("[1, 2, 3]");
    QTest::newRow("empty") << QByteArray();
    QJsonObject format = good;
    format.insert(QStringLiteral("format"), QStringLiteral("other"));
    QTest::newRow("another format") << json(format);
    QJsonObject version = good;
    version.insert(QStringLiteral("version"), 2);
    QTest::newRow("a later version") << json(version);
    // Overwrites the 2 from the row before: here the number is right and only its type is wrong.
    version.insert(QStringLiteral("version"), QStringLiteral("1"));
    QTest::newRow("the version as text") << json(version);
    QJsonObject noList = good;
    noList.insert(QStringLiteral("episodes"), QJsonObject());
    QTest::newRow("episodes not a list") << json(noList);
    // Starts again from the good file, so the missing list is this row's one defect.
    noList = good;
    noList.remove(QStringLiteral("followed"));
    QTest::newRow("followed missing") << json(noList);
    QTest::newRow("a position as text") << json(with(good, "episodes", "positionMs", QStringLiteral("1000")));
    QTest::newRow("a negative position") << json(with(good, "episodes", "positionMs", -5));
    QTest::newRow("a position with a fraction") << json(with(good, "episodes", "positionMs", 1.5));
    // Also far outside the range of a 64-bit integer, so it has to be caught while it is still a
    // double.
    QTest::newRow("a position beyond a week") << json(with(good, "episodes", "positionMs", 1e300));
    QTest::newRow("finished as a number") << json(with(good, "episodes", "finished", 1));
    QTest::newRow("a key missing") << json(with(good, "episodes", "lastWatchedMs", QJsonValue(QJsonValue::Undefined)));
    QTest::newRow("a code too long") << json(with(good, "episodes", "code", QString(300, QLatin1Char('x'))));
    QTest::newRow("an empty code") << json(with(good, "episodes", "code", QString()));
    QTest::newRow("a speed out of range") << json(with(good, "series", "rate", 10));
    QTest::newRow("an address as a number") << json(with(good, "series", "address", 7));
    QTest::newRow("codes not strings") << json(with(good, "followed", "codes", QJsonArray{1, 2}));
    QJsonObject many = good;
    QJsonArray episodes;
    // Runs up to and including the limit, which gives one entry too many.
    for (int i = 0; i <= HistoryDatabase::kEpisodeLimit; ++i)
        episodes.append(good.value(QStringLiteral("episodes")).toArray().at(0));
    many.insert(QStringLiteral("episodes"), episodes);
    QTest::newRow("more episodes than the history keeps") << json(many);
    QJsonArray codes;
    // Makes 100'001 different codes, C0 to C100000.
    for (int i = 0; i <= 100'000; ++i)
        codes.append(QStringLiteral("C%1").arg(i));
    QTest::newRow("more codes than a page lists") << json(with(good, "followed", "codes", codes));
    QJsonObject twice = good;
    twice.insert(QStringLiteral("followed"), QJsonArray{good.value(QStringLiteral("followed")).toArray().at(0),
                                                        good.value(QStringLiteral("followed")).toArray().at(0)});
    QTest::newRow("a series followed twice") << json(twice);
    // Past the size bound: padding after a good file.
    QTest::newRow("a file too large") << json(good) + QByteArray(HistoryFile::kMaximumBytes, ' ');
}

void TestExchange::badFilesRefusedChangingNothing()
{
    QFETCH(QByteArray, bytes);
    Profile profile;
    fill(profile.historyPath());
    const QString file = profile.file(QStringLiteral("bad.json"));
    QFile write(file);
    QVERIFY(write.open(QIODevice::WriteOnly));
    write.write(bytes);
    write.close();
    const QByteArray before = hashOf(profile.historyPath());
    // Guards the later comparison, since hashOf returns the same empty array for two failed reads.
    QVERIFY(!before.isEmpty());
    QString out;
    QString err;
    // Exactly 1, the program's own refusal; a crash or a hang would come back from run as -1.
    QCOMPARE(profile.run(QStringLiteral("--import-history"), file, &out, &err), 1);
    QVERIFY2(err.startsWith(QStringLiteral("korvani: 不是可以导入的观看记录文件")), qPrintable(err));
    // One newline means one line of message, with no warnings beside it.
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY(out.isEmpty());
    // Compared before integrity opens the database, so the hash reflects what the import did and
    // nothing else.
    QCOMPARE(hashOf(profile.historyPath()), before);
    QCOMPARE(integrity(profile.historyPath()), QStringLiteral("ok"));
}

// Starts a QCoreApplication without a GUI, which is enough for QProcess and for the event loop
// waitWritten needs.
QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
