// The history file: what survives a restart, what happens to a bad or busy
// file, the bounds, batching off the calling thread, and a kill mid-write.

#include "history/EpisodeProgress.h"
#include "history/History.h"
#include "support/HostileFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace korvani;
using namespace korvani::test;

namespace {

// A connection of the test's own, as another program would open the file.
class Connection {
public:
    // Qt keeps connections in one table by name, and adding a name a second time replaces the
    // first. Each object therefore takes a fresh number, "test-1", then "test-2", so two can be
    // open on the same file at once.
    explicit Connection(const QString& path)
        : m_name(QStringLiteral("test-%1").arg(++s_count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // With no busy timeout, a statement that meets another connection's lock fails at once
        // instead of waiting. The option has to be set before open() to take effect.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        m_opened = db.open();
    }
    ~Connection()
    {
        // removeDatabase() wants no handle or query left on the connection, so the class stores
        // the name and fetches the handle as a temporary. A QSqlQuery built on a Connection must
        // be declared after it, so that it is destroyed first.
        database().close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // The false keeps the lookup from opening a closed connection by itself, so a failed open in
    // the constructor is not quietly tried again here.
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }
    bool opened() const { return m_opened; }
    // Logs the statement and the database's own error before returning false, because the QVERIFY
    // around the call would show just the expression that failed.
    bool exec(const QString& sql)
    {
        QSqlQuery query(database());
        if (!query.exec(sql)) {
            qWarning() << sql << query.lastError().text();
            return false;
        }
        return true;
    }
    // First column of the first row. A failed statement and an empty result both give an invalid
    // variant, which toInt() turns into 0 and toString() into an empty string.
    QVariant scalar(const QString& sql)
    {
        QSqlQuery query(database());
        if (!query.exec(sql) || !query.next())
            return {};
        return query.value(0);
    }

private:
    // Counts on for the whole process and is not reset between tests, so a name is not used twice.
    static inline int s_count = 0;
    QString m_name;
    bool m_opened = false;
};

// Hash of the bytes on disk, read past SQLite. Taken before and after a History has had the file,
// it shows whether a single byte changed. Empty if the file cannot be opened.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Waits until the change with this number is in the file and reported. Call it before the event
// loop runs again after the change was made: the spy is created here, and a signal delivered
// earlier would not be counted.
void waitWritten(History& history, quint64 sequence)
{
    history.flush();
    // flush() returns once the batch is committed; the signal follows queued.
    QSignalSpy spy(&history, &History::written);
    // At least, not equal: one report covers a whole batch, so its number may belong to a later
    // change than the one waited for. The macro also runs the event loop, without which the queued
    // signal would not arrive.
    QTRY_VERIFY(!spy.isEmpty() && spy.last().at(0).toULongLong() >= sequence);
}


} // namespace

// Each test makes a History on path(), lets it go out of scope or waits for its writes, and then
// checks the file through a second History or a Connection. The scopes in the tests matter:
// closing a History is what stands for a restart.
class TestHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so rows do not
    // see one another's files.
    void init();
    void keptAcrossRestarts();
    void badFileKeptAside_data();
    void badFileKeptAside();
    void busyFileLeftAlone_data();
    void busyFileLeftAlone();
    void fileThatIsNotRegularIsLeftAlone_data();
    void fileThatIsNotRegularIsLeftAlone();
    void migratesFromEveryVersion_data();
    void migratesFromEveryVersion();
    void seriesWithinBoundsAndCleared();
    void followedSeriesKeptClearedAndBounded();
    void keepsTheNewestWithinBounds();
    void overfullFileIsReadWithinBounds();
    void longRunKeepsTheNewestInMemory();
    void writesInBatchesOffTheCallingThread();
    void killedMidWriteKeepsWhatWasReported();
    void resumeRule_data();
    void resumeRule();
    void playingEpisodeIsKept();
    void savedEveryFewSeconds();

private:
    // The folder Korvani does not exist in a fresh directory. History makes it when needed, but a
    // test that plants a file before any History has run must call mkpath() first.
    QString path() const { return m_dir->filePath(QStringLiteral("Korvani/history.sqlite")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHistory::init()
{
    // Assigning a new directory destroys the one before, which deletes it with its files. No test
    // starts with a history file.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHistory::keptAcrossRestarts()
{
    {
        History history(path());
        QCOMPARE(history.openResult(), HistoryDatabase::OpenResult::Opened);
        history.recordAddress(QStringLiteral("http://www.site.example/a"), QStringLiteral("first"));
        history.recordAddress(QStringLiteral("http://www.site.example/b"), QStringLiteral("second"));
        history.recordPosition(QStringLiteral("X1"), 42000, 600000);
        history.recordFinished(QStringLiteral("X2"), 300000);
        history.recordAlbumCode(QStringLiteral("http://www.site.example/a"), QStringLiteral("X1"));
        // Marked unwatched by hand: the mark and the position go, here and in the file.
        history.recordPosition(QStringLiteral("X4"), 50000, 600000);
        history.forgetEpisode(QStringLiteral("X4"));
        QVERIFY(!history.episode(QStringLiteral("X4")));
        // The destructor writes what is pending, as on quit.
    }
    History history(path());
    QCOMPARE(history.openResult(), HistoryDatabase::OpenResult::Opened);
    // episode() gives a pointer, null for a code that is not known. It is checked before the
    // fields are read, so a lost row fails the test instead of crashing it.
    const WatchedEpisode* x1 = history.episode(QStringLiteral("X1"));
    QVERIFY(x1);
    QCOMPARE(x1->positionMs, 42000);
    QCOMPARE(x1->durationMs, 600000);
    QVERIFY(!x1->finished);
    // The time comes from the clock at recording, so the test allows a minute in either direction
    // rather than an exact value.
    QVERIFY(qAbs(x1->lastWatched.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QVERIFY(history.episode(QStringLiteral("X2")) && history.episode(QStringLiteral("X2"))->finished);
    // X3 was not recorded at all. It shows that an unknown code gives null, which is also what the
    // forgotten X4 must give after the restart.
    QVERIFY(!history.episode(QStringLiteral("X3")));
    QVERIFY(!history.episode(QStringLiteral("X4")));
    // Newest first: the album code made the first address the most recent.
    QCOMPARE(history.recentAddresses().size(), 2);
    QCOMPARE(history.recentAddresses().at(0).address, QStringLiteral("http://www.site.example/a"));
    QCOMPARE(history.recentAddresses().at(0).title, QStringLiteral("first"));
    QCOMPARE(history.recentAddresses().at(0).lastCode, QStringLiteral("X1"));
    QCOMPARE(history.recentAddresses().at(1).title, QStringLiteral("second"));

    // clear() is queued and numbered like any other change, so the rows can be counted once its
    // number is reported.
    waitWritten(history, history.clear());
    // Opened while the History still holds the file. The write-ahead log allows a second reader,
    // and the counts below come from the file rather than from the History's memory.
    Connection db(path());
    QCOMPARE(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(db.scalar(QStringLiteral("PRAGMA user_version")).toInt(), HistoryDatabase::kSchemaVersion);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM episodes")).toInt(), 0);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM addresses")).toInt(), 0);
}

void TestHistory::badFileKeptAside_data()
{
    QTest::addColumn<bool>("keepHeader");
    QTest::newRow("garbage") << false;
    // A real database whose pages after the header were overwritten.
    QTest::newRow("damaged pages") << true;
}

// A file that is no usable database must be moved aside unchanged, for it may hold something the
// user wants, and a fresh one must take its place.
void TestHistory::badFileKeptAside()
{
    QFETCH(bool, keepHeader);
    QByteArray bytes;
    if (keepHeader) {
        {
            History history(path());
            // 200 rows make the file grow past its first pages, so there is something after the
            // header to damage. The size check below confirms that the rows reached the main file.
            for (int i = 0; i < 200; ++i)
                history.recordPosition(QStringLiteral("code%1").arg(i), i, 1000);
        }
        // A log left beside the file could supply good copies of the pages damaged below, and
        // SQLite would then read past the damage.
        QFile::remove(path() + QStringLiteral("-wal"));
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
        QVERIFY(bytes.size() > 8192);
        // The first 100 bytes are SQLite's file header. Left intact, they let the file still pass
        // as a database, so the damage shows up when its pages are read and not at the first look.
        bytes.replace(100, bytes.size() - 100, QByteArray(bytes.size() - 100, '\x5a'));
    } else {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        // 50 bytes repeated 200 times give 10,000 bytes, with no SQLite header at the start. No
        // History has run in this branch, so the folder is made by hand.
        bytes = QByteArray("this is not a database, but it is the user's file\n").repeated(200);
    }
    {
        QFile file(path());
        // The inner scope closes the file, which flushes it, before the hash is taken and the
        // History opens it.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    const QByteArray hash = fileHash(path());

    // Expected messages are registered before the History exists, since it may warn as soon as it
    // starts. One that does not appear fails the test. The second pattern is loose because the two
    // rows are found out at different steps.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a usable database; kept as")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed|check")));
    History history(path());
    QCOMPARE(history.openResult(), HistoryDatabase::OpenResult::Recreated);
    // Exactly one file set aside, with the date and time in its name, and the same hash as before:
    // it was moved, not rewritten or cut.
    const QStringList aside = QDir(QFileInfo(path()).absolutePath())
                                  .entryList({QStringLiteral("history.sqlite.corrupt-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^history\\.sqlite\\.corrupt-\\d{8}-\\d{6}$")).match(aside.first()).hasMatch());
    QCOMPARE(fileHash(QFileInfo(path()).absolutePath() + QLatin1Char('/') + aside.first()), hash);

    // The fresh file works.
    QVERIFY(!history.episode(QStringLiteral("code1")));
    // A write read back through another connection shows that the replacement has its tables and
    // is not just an empty file.
    waitWritten(history, history.recordPosition(QStringLiteral("fresh"), 5, 10));
    Connection db(path());
    QCOMPARE(db.scalar(QStringLiteral("SELECT position_ms FROM episodes WHERE code = 'fresh'")).toInt(), 5);
}

void TestHistory::busyFileLeftAlone_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("locked by another program") << true;
    QTest::newRow("from a newer version") << false;
}

// A file that is locked or newer is in order, just not usable now. Unlike a bad file it must be
// neither moved aside nor written to, and the program goes on without history.
void TestHistory::busyFileLeftAlone()
{
    QFETCH(bool, locked);
    QDir().mkpath(QFileInfo(path()).absolutePath());
    Connection other(path());
    QVERIFY(other.opened());
    // A table of the other program's own. Its rows are counted at the end to show that nothing of
    // it was lost.
    QVERIFY(other.exec(QStringLiteral("CREATE TABLE theirs(x)")));
    QVERIFY(other.exec(QStringLiteral("INSERT INTO theirs VALUES(1)")));
    if (locked) {
        // A rollback-journal file under an exclusive lock: nobody else may even read it.
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // Left uncommitted until the History is gone. The COMMIT below then shows that the other
        // program's transaction came through undisturbed.
        QVERIFY(other.exec(QStringLiteral("INSERT INTO theirs VALUES(2)")));
    } else {
        // Marks the file as having a layout later than the one this program knows. Here nothing is
        // locked; the number alone must be reason enough to leave it.
        QVERIFY(other.exec(QStringLiteral("PRAGMA user_version=99")));
    }
    const QByteArray hash = fileHash(path());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("running without history")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(locked ? QStringLiteral("failed") : QStringLiteral("newer")));
    {
        // Read on the history's thread: the caller does not wait out the
        // lock's 250 ms until it asks for something.
        QElapsedTimer made;
        // The bound of 200 ms lies under the lock's 250 ms, so a constructor that waited for the
        // lock itself would exceed it.
        made.start();
        History history(path());
        if (locked)
            QVERIFY2(made.elapsed() < 200, qPrintable(QString::number(made.elapsed())));
        QCOMPARE(history.openResult(), HistoryDatabase::OpenResult::Unavailable);
        QVERIFY(!history.available());
        // 0 means the change was not taken. Code that waits for a number must not wait for this
        // one, as no report will follow.
        QCOMPARE(history.recordPosition(QStringLiteral("X"), 1, 2), 0u);
        // With no usable file there is nothing to commit, and flush() must still return instead of
        // waiting for a batch.
        history.flush();
    }
    QCOMPARE(fileHash(path()), hash);
    QVERIFY(QDir(QFileInfo(path()).absolutePath()).entryList({QStringLiteral("*corrupt*")}).isEmpty());
    if (locked)
        QVERIFY(other.exec(QStringLiteral("COMMIT")));
    // Locked: the row committed at the start and the one committed just now make 2. Newer version:
    // the single first row, so 1.
    QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM theirs")).toInt(), locked ? 2 : 1);
}

void TestHistory::fileThatIsNotRegularIsLeftAlone_data()
{
    QTest::addColumn<QString>("suffix"); // of the file planted
    QTest::addColumn<PlantFile>("plant");
    QTest::newRow("a pipe") << QString() << plantPipe();
    QTest::newRow("a folder") << QString() << plantFolder();
    QTest::newRow("a zero device linked") << QString() << plantLinkedZeroDevice();
    QTest::newRow("a pipe as its write-ahead log") << QStringLiteral("-wal") << plantPipe();
    QTest::newRow("a pipe as its journal") << QStringLiteral("-journal") << plantPipe();
}

// Opening a pipe can block and reading a zero device does not end, so such a file has to be
// recognised before SQLite touches it. That goes for the log and journal names too, which SQLite
// opens beside the main file.
void TestHistory::fileThatIsNotRegularIsLeftAlone()
{
    QFETCH(QString, suffix);
    QFETCH(PlantFile, plant);
    QDir().mkpath(QFileInfo(path()).absolutePath());
    // With an empty suffix the planted thing takes the place of the history file. With "-wal" or
    // "-journal" the main file is absent and just its companion is planted.
    const QString planted = path() + suffix;
    QVERIFY(plant(planted));
    struct stat before {};
    // lstat() looks at the name itself. For the linked device, stat() would follow the link and
    // could not tell whether the link had been replaced.
    QCOMPARE(::lstat(QFile::encodeName(planted).constData(), &before), 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a regular file - left as it is")));
    {
        History history(path());
        QVERIFY(!history.available());
        QCOMPARE(history.recordPosition(QStringLiteral("X"), 1, 2), 0u);
    }
    struct stat after {};
    QCOMPARE(::lstat(QFile::encodeName(planted).constData(), &after), 0);
    // The same inode number means the entry was not deleted and made anew.
    QCOMPARE(after.st_ino, before.st_ino);
    QVERIFY(QDir(QFileInfo(path()).absolutePath()).entryList({QStringLiteral("*corrupt*")}).isEmpty());
}

void TestHistory::migratesFromEveryVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("first version") << 1;
    QTest::newRow("second version") << 2;
    QTest::newRow("third version") << 3;
}

// Builds an old file by hand, lets the History bring it up to date, then writes through it and
// opens it once more. Old rows must survive and the tables and columns added since must work.
void TestHistory::migratesFromEveryVersion()
{
    QFETCH(int, version);
    QDir().mkpath(QFileInfo(path()).absolutePath());
    {
        // The layout each earlier version wrote.
        Connection old(path());
        QVERIFY(old.exec(QStringLiteral("CREATE TABLE episodes(code TEXT PRIMARY KEY NOT NULL,"
                                        " position_ms INTEGER NOT NULL DEFAULT 0, duration_ms INTEGER NOT NULL DEFAULT 0,"
                                        " finished INTEGER NOT NULL DEFAULT 0, last_watched INTEGER NOT NULL)")));
        QVERIFY(old.exec(QStringLiteral("CREATE TABLE addresses(address TEXT PRIMARY KEY NOT NULL,"
                                        " title TEXT NOT NULL DEFAULT '', last_used INTEGER NOT NULL)")));
        QVERIFY(old.exec(QStringLiteral("INSERT INTO episodes VALUES('OLD', 61000, 120000, 0, 1700000000000)")));
        QVERIFY(old.exec(QStringLiteral("INSERT INTO addresses VALUES('http://www.site.example/old', 'old title', 1700000000000)")));
        // The steps build on each other: version 1 runs neither block, version 2 this one, version
        // 3 both. A row for a further version needs its own block after these.
        if (version >= 2) {
            QVERIFY(old.exec(QStringLiteral("ALTER TABLE addresses ADD COLUMN last_code TEXT NOT NULL DEFAULT ''")));
            QVERIFY(old.exec(QStringLiteral("CREATE INDEX episodes_by_time ON episodes(last_watched)")));
            QVERIFY(old.exec(QStringLiteral("CREATE INDEX addresses_by_time ON addresses(last_used)")));
            // Gives the old row a last code, which the migration must carry over. For version 1
            // the column does not exist yet, so an empty code is expected there.
            QVERIFY(old.exec(QStringLiteral("UPDATE addresses SET last_code = 'OLD'")));
        }
        if (version >= 3) {
            QVERIFY(old.exec(QStringLiteral("CREATE TABLE series(address TEXT PRIMARY KEY NOT NULL, rate REAL NOT NULL DEFAULT 1,"
                                            " intro_end_ms INTEGER NOT NULL DEFAULT -1, outro_start_ms INTEGER NOT NULL DEFAULT -1,"
                                            " last_used INTEGER NOT NULL)")));
            QVERIFY(old.exec(QStringLiteral("CREATE INDEX series_by_time ON series(last_used)")));
            QVERIFY(old.exec(QStringLiteral("INSERT INTO series VALUES('http://www.site.example/kept', 0.75, 1000, -1, 1700000000000)")));
        }
        // The version number is what the History goes by when it chooses its steps. The scope then
        // closes the connection before the History opens the file.
        QVERIFY(old.exec(QStringLiteral("PRAGMA user_version=%1").arg(version)));
    }
    const QString album = QStringLiteral("http://www.site.example/old");
    {
        History history(path());
        QCOMPARE(history.openResult(), HistoryDatabase::OpenResult::Opened);
        QVERIFY(history.episode(QStringLiteral("OLD")));
        QCOMPARE(history.episode(QStringLiteral("OLD"))->positionMs, 61000);
        QCOMPARE(history.episode(QStringLiteral("OLD"))->lastWatched.toMSecsSinceEpoch(), 1700000000000);
        QCOMPARE(history.recentAddresses().size(), 1);
        QCOMPARE(history.recentAddresses().first().title, QStringLiteral("old title"));
        QCOMPARE(history.recentAddresses().first().lastCode, version >= 2 ? QStringLiteral("OLD") : QString());
        // No row was written for this address in any version, so it must read as default settings.
        // The version 3 row sits under another address and is checked separately.
        QVERIFY(history.series(album).isDefault());
        if (version >= 3)
            QCOMPARE(history.series(QStringLiteral("http://www.site.example/kept")).rate, 0.75);
        QVERIFY(history.followed().isEmpty());
        // These three changes need what older layouts lack: followed series, the last code and the
        // series settings. A migration that just raised the version number would fail here.
        history.follow(FollowedSeries{album, QStringLiteral("old series"), {QStringLiteral("OLD")}, {}, {}, {}, {}});
        history.recordAlbumCode(album, QStringLiteral("OLD"));
        // Arguments are evaluated before the call, so this is the last change made, and waiting
        // for its number covers the two before it.
        waitWritten(history, history.recordSeries(album, SeriesSettings{1.5, 20'000, 50'000, {}}));
    }
    Connection db(path());
    QCOMPARE(db.scalar(QStringLiteral("PRAGMA user_version")).toInt(), HistoryDatabase::kSchemaVersion);
    QCOMPARE(db.scalar(QStringLiteral("SELECT last_code FROM addresses")).toString(), QStringLiteral("OLD"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT title FROM addresses")).toString(), QStringLiteral("old title"));
    // Opening the migrated file again must find it current and keep what was written, without a
    // second migration undoing anything.
    History again(path());
    const SeriesSettings series = again.series(album);
    QCOMPARE(series.rate, 1.5);
    QCOMPARE(series.introEndMs, 20'000);
    QCOMPARE(series.outroStartMs, 50'000);
    QCOMPARE(again.followed().size(), 1);
    QCOMPARE(again.followed().first().name, QStringLiteral("old series"));
}

void TestHistory::followedSeriesKeptClearedAndBounded()
{
    const auto album = [](int i) { return QStringLiteral("http://www.site.example/album%1").arg(i); };
    const QDateTime checked = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    // Filled in nearly everywhere, with lists, a time, an error text and Chinese characters, so
    // that the comparison after the restart would notice a field lost in the file. The time of
    // following is left empty for the History to set.
    const FollowedSeries first{album(0), QStringLiteral("第一部"), {QStringLiteral("A1"), QStringLiteral("A2")},
                               {QStringLiteral("A2")}, {}, checked, QStringLiteral("连接超时")};
    {
        History history(path());
        for (int i = 0; i < HistoryDatabase::kFollowedLimit; ++i) {
            FollowedSeries entry{album(i), QStringLiteral("series %1").arg(i), {}, {}, {}, {}, {}};
            if (i == 0)
                entry = first;
            // Each of these must get a real number, up to and including the last one the bound
            // allows.
            QVERIFY(history.follow(entry) != 0);
        }
        // Beyond the bound a new one is refused; one followed already still updates.
        QCOMPARE(history.follow(FollowedSeries{album(999), QStringLiteral("one too many"), {}, {}, {}, {}, {}}), 0u);
        QVERIFY(!history.followedSeries(album(999)));
        // A copy, changed and handed back under the same address. It counts as an update, so the
        // full list does not refuse it.
        FollowedSeries renamed = *history.followedSeries(album(1));
        renamed.name = QStringLiteral("renamed");
        QVERIFY(history.follow(renamed) != 0);
        history.recordFinished(QStringLiteral("A1"), 60'000);
        // One removed from a full list leaves kFollowedLimit - 1, the size expected from here on.
        waitWritten(history, history.unfollow(album(2)));
    }
    {
        History history(path());
        QCOMPARE(history.followed().size(), HistoryDatabase::kFollowedLimit - 1);
        FollowedSeries read = history.followed().first();
        // The History set this time itself when the series was followed. It is checked for being
        // set and then blanked, since the entry it is compared with has none.
        QVERIFY(read.followedAt.isValid());
        read.followedAt = {};
        QCOMPARE(read, first);
        QCOMPARE(history.followedSeries(album(1))->name, QStringLiteral("renamed"));
        QVERIFY(!history.followedSeries(album(2)));
        // Clearing what was watched keeps what is followed.
        waitWritten(history, history.clear());
        QVERIFY(!history.episode(QStringLiteral("A1")));
        QCOMPARE(history.followed().size(), HistoryDatabase::kFollowedLimit - 1);
    }
    // A third opening shows that clearing reached the file as well, and that the followed series
    // are still in it.
    History history(path());
    QCOMPARE(history.followed().size(), HistoryDatabase::kFollowedLimit - 1);
    QVERIFY(!history.episode(QStringLiteral("A1")));
}

void TestHistory::seriesWithinBoundsAndCleared()
{
    // One long run sets more series than the history keeps: the oldest go,
    // in memory and in the file; clearing the history forgets the rest.
    constexpr int kLimit = HistoryDatabase::kSeriesLimit;
    const auto album = [](int i) { return QStringLiteral("http://www.site.example/album%1").arg(i); };
    {
        History history(path());
        quint64 last = 0;
        // Five more than the bound, each with its own number as the end of the intro, so the rows
        // left show which were dropped: albums 0 to 4.
        for (int i = 0; i < kLimit + 5; ++i)
            last = history.recordSeries(album(i), SeriesSettings{1.25, i, -1, {}});
        // The two sides of the cut: album 4 is the newest dropped and album 5 the oldest kept.
        QVERIFY(history.series(album(4)).isDefault());
        QCOMPARE(history.series(album(5)).introEndMs, 5);
        waitWritten(history, last);
    }
    {
        Connection db(path());
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM series")).toInt(), kLimit);
        // The file must agree with memory. With numbers 0 to 4 gone, the smallest left is 5.
        QCOMPARE(db.scalar(QStringLiteral("SELECT min(intro_end_ms) FROM series")).toInt(), 5);
    }
    History history(path());
    QCOMPARE(history.series(album(kLimit + 4)).rate, 1.25);
    waitWritten(history, history.clear());
    QVERIFY(history.series(album(kLimit + 4)).isDefault());
    Connection db(path());
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM series")).toInt(), 0);
}

void TestHistory::keepsTheNewestWithinBounds()
{
    constexpr int kEpisodes = HistoryDatabase::kEpisodeLimit;
    constexpr int kAddresses = HistoryDatabase::kAddressLimit;
    {
        // Made and destroyed at once, just to create the tables. The rows are then inserted
        // directly, which fills the file to its bound without going through the History.
        History made(path()); // the current layout
    }
    {
        Connection db(path());
        // One transaction for all rows. Without it each insert would be a commit of its own, and
        // filling the table would take far longer.
        QVERIFY(db.database().transaction());
        QSqlQuery insert(db.database());
        insert.prepare(QStringLiteral("INSERT INTO episodes(code, last_watched) VALUES(?, ?)"));
        for (int i = 0; i < kEpisodes; ++i) {
            insert.bindValue(0, QStringLiteral("old%1").arg(i));
            // One millisecond apart, so the order is beyond doubt, and far enough back that
            // anything recorded now counts as newer.
            insert.bindValue(1, qint64(1700000000000) + i);
            QVERIFY(insert.exec());
        }
        insert.prepare(QStringLiteral("INSERT INTO addresses(address, last_used) VALUES(?, ?)"));
        for (int i = 0; i < kAddresses; ++i) {
            insert.bindValue(0, QStringLiteral("http://www.site.example/%1").arg(i));
            insert.bindValue(1, qint64(1700000000000) + i);
            QVERIFY(insert.exec());
        }
        QVERIFY(db.database().commit());
    }
    History history(path());
    QCOMPARE(history.recentAddresses().size(), kAddresses);
    QCOMPARE(history.recentAddresses().first().address, QStringLiteral("http://www.site.example/%1").arg(kAddresses - 1));
    // The table is exactly full, so three new episodes must push out three: old0, old1 and old2,
    // while old3 stays.
    for (int i = 0; i < 3; ++i)
        history.recordPosition(QStringLiteral("new%1").arg(i), 1, 2);
    waitWritten(history, history.recordAddress(QStringLiteral("http://www.site.example/new"), QString()));
    QCOMPARE(history.recentAddresses().size(), kAddresses);
    QCOMPARE(history.recentAddresses().first().address, QStringLiteral("http://www.site.example/new"));

    Connection db(path());
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM episodes")).toInt(), kEpisodes);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM episodes WHERE code IN ('old0', 'old1', 'old2')")).toInt(), 0);
    // The oldest survivor and the three new ones. This catches a trim that goes one too far as
    // well as one that drops what was just written.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM episodes WHERE code IN ('old3', 'new0', 'new1', 'new2')")).toInt(), 4);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM addresses")).toInt(), kAddresses);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM addresses WHERE address = 'http://www.site.example/0'")).toInt(), 0);
}

void TestHistory::overfullFileIsReadWithinBounds()
{
    // Another program filled the file past every bound: 100,000 series, and
    // among the newest addresses ten of 1 MB, with 1 MB titles.
    constexpr int kSeries = 100'000;
    constexpr int kLength = HistoryDatabase::kAddressLengthLimit;
    const auto album = [](int i) { return QStringLiteral("http://www.site.example/album%1").arg(i); };
    // Pads to an exact length, so an address can sit right on the bound or one past it. The number
    // stays in the head, which keeps addresses of equal length distinct.
    const auto address = [](int i, int length) {
        const QString head = QStringLiteral("http://www.site.example/%1/").arg(i);
        return head + QString(length - head.size(), QLatin1Char('a'));
    };
    // Each of these characters takes three bytes in UTF-8 but counts as one in a QString. The
    // title length checked below is in characters, so a cut counted in bytes would come out
    // shorter.
    const QString hugeTitle(1024 * 1024, QChar(0x4e00));
    {
        History made(path());
    }
    {
        Connection db(path());
        QVERIFY(db.database().transaction());
        QSqlQuery insert(db.database());
        insert.prepare(QStringLiteral("INSERT INTO series(address, rate, last_used) VALUES(?, 1.5, ?)"));
        for (int i = 0; i < kSeries; ++i) {
            insert.bindValue(0, album(i));
            insert.bindValue(1, qint64(1700000000000) + i);
            QVERIFY(insert.exec());
        }
        // Oldest first: five that fall past the count, then twenty that
        // alternate between 1 MB and the bound.
        insert.prepare(QStringLiteral("INSERT INTO addresses(address, title, last_used) VALUES(?, ?, ?)"));
        for (int i = 0; i < 25; ++i) {
            // Rows 0 to 4 are all at the bound. From 5 on, odd rows are at the bound and even
            // ones, 6 to 24, are 1 MB: ten of each.
            insert.bindValue(0, address(i, i >= 5 && i % 2 == 0 ? 1024 * 1024 : kLength));
            insert.bindValue(1, hugeTitle);
            insert.bindValue(2, qint64(1700000000000) + i);
            QVERIFY(insert.exec());
        }
        QVERIFY(db.database().commit());
    }
    History history(path());
    QList<QString> recent;
    for (const RecentAddress& entry : history.recentAddresses()) {
        recent.append(entry.address);
        // A title that is too long is cut to the bound, whereas an address that is too long drops
        // its entry, since a shortened address would lead elsewhere.
        QCOMPARE(entry.title.size(), kLength);
    }
    // Newest first, the odd rows from 23 down to 5. The even ones were too long and are left out.
    QCOMPARE(recent, (QList<QString>{address(23, kLength), address(21, kLength), address(19, kLength), address(17, kLength),
                                     address(15, kLength), address(13, kLength), address(11, kLength), address(9, kLength),
                                     address(7, kLength), address(5, kLength)}));
    // The newest series and the oldest within the bound are known; the next older one is not.
    // Reading stopped exactly at the limit.
    QCOMPARE(history.series(album(kSeries - 1)).rate, 1.5);
    QCOMPARE(history.series(album(kSeries - HistoryDatabase::kSeriesLimit)).rate, 1.5);
    QVERIFY(history.series(album(kSeries - HistoryDatabase::kSeriesLimit - 1)).isDefault());
    {
        Connection db(path());
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM series")).toInt(), kSeries); // only read
    }

    // A speed step: one new series in memory, well within a frame.
    QElapsedTimer clock;
    clock.start();
    // Memory is already full, so this one pushes out the oldest it holds, which was still known a
    // moment ago.
    const quint64 step = history.recordSeries(album(kSeries), SeriesSettings{1.25, -1, -1, {}});
    QVERIFY2(clock.elapsed() < 16, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    QVERIFY(history.series(album(kSeries - HistoryDatabase::kSeriesLimit)).isDefault());
    // An address past the bound is not kept.
    history.recordAddress(address(30, kLength + 1), QString());
    // The refused address did not move to the front, so the newest is still the one read from the
    // file.
    QCOMPARE(history.recentAddresses().first().address, address(23, kLength));
    waitWritten(history, step);
    Connection db(path());
    // Opening left all 100,000 rows in place. The first write is what trims the table to the
    // bound.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM series")).toInt(), HistoryDatabase::kSeriesLimit);
}

void TestHistory::longRunKeepsTheNewestInMemory()
{
    // One long run records far more episodes than the file keeps: what the
    // window reads from memory is bounded as the file is, newest kept.
    constexpr int kLimit = HistoryDatabase::kEpisodeLimit;
    constexpr int kRecorded = kLimit * 3;
    History history(path());
    quint64 last = 0;
    for (int i = 0; i < kRecorded; ++i)
        last = history.recordPosition(QStringLiteral("e%1").arg(i), i, kRecorded);
    // Counts the codes still held in memory; each comparison adds 1 or 0. The event loop has not
    // run since the recording, so trimming cannot depend on it.
    int known = 0;
    for (int i = 0; i < kRecorded; ++i)
        known += history.episode(QStringLiteral("e%1").arg(i)) != nullptr;
    // Trimmed in steps, with a tenth of the bound to spare.
    QVERIFY2(known >= kLimit && known <= kLimit + kLimit / 10, qPrintable(QString::number(known)));
    QVERIFY(!history.episode(QStringLiteral("e0")));
    // Whatever the slack, each of the newest kLimit codes must be there. A right total with the
    // wrong ones kept would pass the count above but not this.
    for (int i = kRecorded - kLimit; i < kRecorded; ++i)
        QVERIFY2(history.episode(QStringLiteral("e%1").arg(i)), qPrintable(QString::number(i)));
    waitWritten(history, last);
    Connection db(path());
    // The file is held to the exact bound, while memory may keep up to a tenth more.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM episodes")).toInt(), kLimit);
}

void TestHistory::writesInBatchesOffTheCallingThread()
{
    History history(path());
    QVERIFY(history.available()); // the file is made and read before the other program takes its lock
    QSignalSpy written(&history, &History::written);
    constexpr int kChanges = 3000;
    quint64 last = 0;
    QElapsedTimer timer;
    {
        // Another program holds the write lock meanwhile: a change written on
        // the calling thread would wait for it.
        Connection other(path());
        // Takes the write lock without having changed anything. Readers can go on, but the History
        // cannot commit until the COMMIT below.
        QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
        timer.start();
        // The codes repeat from c0 to c49, so 3000 changes touch 50 rows, each 60 times.
        for (int i = 1; i <= kChanges; ++i)
            last = history.recordPosition(QStringLiteral("c%1").arg(i % 50), i, kChanges);
        const qint64 took = timer.elapsed();
        // 3000 changes in under 300 ms, a tenth of a millisecond each. That leaves room for
        // queueing them but not for waiting on the lock.
        QVERIFY2(took < kChanges / 10, qPrintable(QStringLiteral("%1 changes took %2 ms").arg(kChanges).arg(took)));
        QVERIFY(other.exec(QStringLiteral("COMMIT")));
    }
    // Equal this time, since last is the newest change of all: nothing may still be pending when
    // the batches are counted.
    QTRY_VERIFY(!written.isEmpty() && written.last().at(0).toULongLong() == last);
    // Gathered into a few transactions, not one per change.
    QVERIFY2(written.size() <= 3, qPrintable(QString::number(written.size())));

    Connection db(path());
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM episodes")).toInt(), 50);
    // The greatest position is the last change, 3000, stored under c0 because 3000 % 50 is 0.
    QCOMPARE(db.scalar(QStringLiteral("SELECT max(position_ms) FROM episodes")).toInt(), kChanges);
    // The last change to c1 is the greatest number up to 3000 that leaves 1 when divided by 50:
    // 2951, which is 3000 - 49. An older value would mean batching kept the wrong change.
    QCOMPARE(db.scalar(QStringLiteral("SELECT position_ms FROM episodes WHERE code = 'c1'")).toInt(), kChanges - 49);
}

void TestHistory::killedMidWriteKeepsWhatWasReported()
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A separate process, because a kill has to end the writer without destructors or a flush,
    // which cannot be done to a thread of the test. It gets the path and reports on its standard
    // output.
    writer.start(QStringLiteral(HISTORY_WRITER), {path()});
    QVERIFY(writer.waitForStarted());
    // Killed once a few batches were reported, while it still writes.
    quint64 reported = 0;
    QByteArray pending;
    while (reported < 2000) {
        QVERIFY2(writer.waitForReadyRead(10000), "the writer stopped reporting");
        // A read may end in the middle of a line. The rest stays in pending until its newline
        // arrives, so a half-received number is not taken for a smaller one.
        pending += writer.readAllStandardOutput();
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(newline);
            pending.remove(0, newline + 1);
            QVERIFY(line.startsWith("done "));
            // "done 2100" gives 2100: the five characters before the number are skipped. The inner
            // loop goes through all complete lines, so the latest report counts and may lie well
            // past 2000.
            reported = line.mid(5).toULongLong();
        }
    }
    writer.kill();
    QVERIFY(writer.waitForFinished());

    Connection db(path());
    QVERIFY(db.opened());
    // Opening after the kill makes SQLite recover from the log first, so this checks the recovered
    // state.
    QCOMPARE(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // Change n set code c<n % 100> to n: each code holds at least its last reported change.
    QSqlQuery query(db.database());
    QVERIFY(query.exec(QStringLiteral("SELECT code, position_ms FROM episodes")));
    QHash<QString, qint64> stored;
    while (query.next())
        stored.insert(query.value(0).toString(), query.value(1).toLongLong());
    // Goes through the last 100 reported changes, one for each code: for 2000, from 2000 down to
    // 1901. Adding 100 on the left instead of subtracting it on the right avoids an unsigned value
    // below zero, and n > 0 stops the count before it wraps.
    for (quint64 n = reported; n + 100 > reported && n > 0; --n) {
        const QString code = QStringLiteral("c%1").arg(n % 100);
        // More than n is fine, as the writer may have committed later changes before it was
        // killed. A code that is missing gives -1 and fails.
        QVERIFY2(stored.value(code, -1) >= qint64(n), qPrintable(code));
    }
    // And the program's own opening finds it whole.
    History history(path());
    // Opened and not Recreated: a file that survived a kill must not be mistaken for a damaged one
    // and moved aside.
    QCOMPARE(history.openResult(), HistoryDatabase::OpenResult::Opened);
}

// An episode resumes when its position is past 10 s and more than 30 s before the end. With 65 s
// that means above 10,000 and below 35,000 ms, and the rows sit on both sides of each limit. A
// finished episode or an unknown duration starts from 0.
void TestHistory::resumeRule_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<qint64>("resume");
    QTest::newRow("middle") << qint64(30'000) << qint64(65'000) << false << qint64(30'000);
    QTest::newRow("ten seconds in") << qint64(10'000) << qint64(65'000) << false << qint64(0);
    QTest::newRow("just past ten seconds") << qint64(10'001) << qint64(65'000) << false << qint64(10'001);
    QTest::newRow("thirty seconds before the end") << qint64(35'000) << qint64(65'000) << false << qint64(0);
    QTest::newRow("just before that") << qint64(34'999) << qint64(65'000) << false << qint64(34'999);
    QTest::newRow("watched to the end") << qint64(40'000) << qint64(65'000) << true << qint64(0);
    QTest::newRow("duration unknown") << qint64(40'000) << qint64(0) << false << qint64(0);
}

void TestHistory::resumeRule()
{
    QFETCH(qint64, position);
    QFETCH(qint64, duration);
    QFETCH(bool, finished);
    QFETCH(qint64, resume);
    QCOMPARE(EpisodeProgress::resumePositionFor(position, duration, finished), resume);
}

void TestHistory::playingEpisodeIsKept()
{
    const QUrl page1(QStringLiteral("http://www.site.example/player?code=E1"));
    const QUrl page2(QStringLiteral("http://www.site.example/player?code=E2"));
    History history(path());
    // Works on the History through a pointer, so it is declared after it and destroyed before it.
    EpisodeProgress progress(&history);
    QSignalSpy ended(&progress, &EpisodeProgress::episodeEnded);

    // Seen as soon as it plays.
    QCOMPARE(progress.start(QStringLiteral("E1"), page1), 0);
    QVERIFY(history.episode(QStringLiteral("E1")));
    progress.onProgress(30'000, 65'000, page1);
    // A late report of the page before, or another page's end, is not this episode's.
    QCOMPARE(progress.start(QStringLiteral("E2"), page2), 0);
    // E2 is playing now, but these reports carry the page of E1. The page is what tells them
    // apart, so neither the position nor the end may be put down to E2.
    progress.onProgress(50'000, 65'000, page1);
    progress.onEnded(65'000, page1);
    QVERIFY(ended.isEmpty());
    progress.stop();
    // Starting another saved the one before.
    QCOMPARE(history.episode(QStringLiteral("E1"))->positionMs, 30'000);
    // Still 0: the 50,000 reported for the other page did not reach it.
    QCOMPARE(history.episode(QStringLiteral("E2"))->positionMs, 0);
    QCOMPARE(progress.start(QStringLiteral("E2"), page2), 0);

    progress.onProgress(64'000, 65'000, page2);
    // The end must both mark the episode finished and announce its code once.
    progress.onEnded(65'000, page2);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().at(0).toString(), QStringLiteral("E2"));
    QVERIFY(history.episode(QStringLiteral("E2"))->finished);
    // Watched to its end: from the start next time; E1 continues where it stopped.
    QCOMPARE(progress.start(QStringLiteral("E2"), page2), 0);
    // 30,000 lies between 10,000 and 35,000, so E1 resumes there.
    QCOMPARE(progress.start(QStringLiteral("E1"), page1), 30'000);
    progress.onProgress(31'000, 65'000, page1);
    progress.stop();
    QCOMPARE(history.episode(QStringLiteral("E1"))->positionMs, 31'000);
    // After a stop nothing is playing.
    progress.onProgress(40'000, 65'000, page1);
    // Reports can still arrive after a stop. The count of ended episodes stays at 1, and the file
    // checked below still has 31,000 for E1.
    progress.onEnded(65'000, page1);
    QCOMPARE(ended.size(), 1);
    // The address serves as a marker: it is recorded last, so once its number is reported, the
    // episode changes before it are in the file.
    waitWritten(history, history.recordAddress(QStringLiteral("http://www.site.example/"), QString()));
    Connection db(path());
    QCOMPARE(db.scalar(QStringLiteral("SELECT position_ms FROM episodes WHERE code = 'E1'")).toInt(), 31'000);
    QCOMPARE(db.scalar(QStringLiteral("SELECT finished FROM episodes WHERE code = 'E2'")).toInt(), 1);
}

void TestHistory::savedEveryFewSeconds()
{
    const QUrl page(QStringLiteral("http://www.site.example/player?code=E1"));
    History history(path());
    {
        EpisodeProgress progress(&history);
        progress.start(QStringLiteral("E1"), page);
        QElapsedTimer clock;
        clock.start();
        progress.onProgress(12'000, 65'000, page);
        // The event loop has to run for the save timer to fire, which this macro takes care of. It
        // looks the episode up anew each time and gives up after two save intervals.
        QTRY_COMPARE_WITH_TIMEOUT(history.episode(QStringLiteral("E1"))->positionMs, 12'000, EpisodeProgress::kSaveEveryMs * 2);
        // The lower limit shows that the position waited for the timer. Saving at each report
        // would pass the line above but fail here.
        QVERIFY(clock.elapsed() >= EpisodeProgress::kSaveEveryMs * 9 / 10); // a coarse timer may fire 5 % early
        // Too soon after the last save for the timer to fire again, so the end of the scope is
        // what has to save this position.
        progress.onProgress(13'000, 65'000, page);
    }
    // Gone without a stop: its last position is kept all the same.
    QCOMPARE(history.episode(QStringLiteral("E1"))->positionMs, 13'000);
}

// No window is needed, so this runs without a display. The application object is still required,
// for queued signals and timers depend on its event loop.
QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
