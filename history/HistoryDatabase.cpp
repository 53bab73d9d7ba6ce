/*
 * Keeps the watch history in one SQLite file: opens and checks it, brings its schema up to date,
 * loads the records and writes batches of changes. open() must succeed before the rest is of use:
 * it runs attempt(), which sets m_open as its last step, and until then the reads return empty
 * containers and apply() returns false. A file judged corrupt is renamed and attempt() runs once
 * more on a fresh one; other failures leave the file in place and the history off. apply() turns a
 * list of HistoryChange into rows inside a single transaction, so a batch is stored whole or not
 * at all. Times are stored as milliseconds since the epoch in UTC, and the limits in the header
 * bound the loads as well as the trimming after each batch.
 */
#include "history/HistoryDatabase.h"

#include "files/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace korvani {

Q_LOGGING_CATEGORY(lcHistory, "korvani.history", QtInfoMsg)

namespace {

// SQLite's primary result codes that mean the file is not a usable database.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

// Short, so a file another process holds locked costs the start little.
const QString kOpenOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=250");
// The writer is off the window's thread and may wait longer.
const QString kWriteBusyTimeout = QStringLiteral("PRAGMA busy_timeout=2000");

// Step n takes a database at version n to version n + 1.
const QStringList kMigrations[HistoryDatabase::kSchemaVersion] = {
    {QStringLiteral("CREATE TABLE episodes(code TEXT PRIMARY KEY NOT NULL,"
                    " position_ms INTEGER NOT NULL DEFAULT 0, duration_ms INTEGER NOT NULL DEFAULT 0,"
                    " finished INTEGER NOT NULL DEFAULT 0, last_watched INTEGER NOT NULL)"),
     QStringLiteral("CREATE TABLE addresses(address TEXT PRIMARY KEY NOT NULL,"
                    " title TEXT NOT NULL DEFAULT '', last_used INTEGER NOT NULL)")},
    // Continuing an album needs its last played code; trimming by age needs
    // the indexes.
    {QStringLiteral("ALTER TABLE addresses ADD COLUMN last_code TEXT NOT NULL DEFAULT ''"),
     QStringLiteral("CREATE INDEX episodes_by_time ON episodes(last_watched)"),
     QStringLiteral("CREATE INDEX addresses_by_time ON addresses(last_used)")},
    // Speed, opening and ending per series; -1: not set.
    {QStringLiteral("CREATE TABLE series(address TEXT PRIMARY KEY NOT NULL, rate REAL NOT NULL DEFAULT 1,"
                    " intro_end_ms INTEGER NOT NULL DEFAULT -1, outro_start_ms INTEGER NOT NULL DEFAULT -1,"
                    " last_used INTEGER NOT NULL)"),
     QStringLiteral("CREATE INDEX series_by_time ON series(last_used)")},
    // Followed series; the code lists are JSON arrays of strings.
    {QStringLiteral("CREATE TABLE followed(address TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL DEFAULT '',"
                    " codes TEXT NOT NULL DEFAULT '[]', new_codes TEXT NOT NULL DEFAULT '[]',"
                    " followed_at INTEGER NOT NULL, checked_at INTEGER NOT NULL DEFAULT 0,"
                    " check_error TEXT NOT NULL DEFAULT '')")},
};

// Zero becomes a valid date in 1970, not an invalid one, so a column where 0 means "never" has to
// be tested before it comes here, as followed() does with checked_at.
QDateTime fromMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Keeps the order of the list. An empty list gives "[]", the same text as the column's default, so
// codesFrom() reads both alike.
QString codesText(const QStringList& codes)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(codes)).toJson(QJsonDocument::Compact));
}

// The counterpart of codesText(), tolerant of whatever the column holds: text that is not JSON, or
// not an array, gives an empty list, and elements that are not strings are dropped, so ["a",3,"b"]
// gives a and b.
QStringList codesFrom(const QString& text)
{
    QStringList codes;
    const QJsonArray array = QJsonDocument::fromJson(text.toUtf8()).array();
    codes.reserve(array.size());
    for (const QJsonValue& code : array) {
        if (code.isString())
            codes.append(code.toString());
    }
    return codes;
}

} // namespace

HistoryDatabase::HistoryDatabase(QString path, QString connectionName)
    : m_path(std::move(path)), m_connection(std::move(connectionName))
{
}

HistoryDatabase::~HistoryDatabase()
{
    close();
}

QSqlDatabase HistoryDatabase::database() const
{
    // The false keeps Qt from opening a closed connection as a side effect of the lookup; opening
    // is left to attempt(), which sets the options first.
    return QSqlDatabase::database(m_connection, false);
}

// Also clears up after a failed attempt(), which returns with its connection still registered.
// Calling it twice does no harm: the second call finds no connection under the name and returns.
void HistoryDatabase::close()
{
    m_open = false;
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // The handle lives in a block of its own because removeDatabase() needs every QSqlDatabase
        // and QSqlQuery on the connection gone; with one still alive Qt warns and that object
        // stops working.
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

HistoryDatabase::OpenResult HistoryDatabase::open()
{
    // SQLite creates a missing file but not a missing folder. mkpath() also succeeds when the
    // folder is already there.
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        qCWarning(lcHistory) << "cannot make the folder for" << m_path << "- running without history";
        return OpenResult::Unavailable;
    }
    // A pipe, a device or a folder in the place of the file or of one of its
    // companions is no history of ours: SQLite would open it all the same,
    // then fail on it or remove it. It is left as it is.
    for (const QString& file : {m_path, m_path + QStringLiteral("-wal"), m_path + QStringLiteral("-shm"),
                                m_path + QStringLiteral("-journal")}) {
        const FileKind kind = fileKindAt(file);
        // Missing is fine for each of the four names: a first run has no file yet, and the
        // companions exist only while SQLite needs them.
        if (kind != FileKind::Missing && kind != FileKind::Regular) {
            qCWarning(lcHistory) << file << "is" << describeFileKind(kind) << "- left as it is; running without history";
            return OpenResult::Unavailable;
        }
    }
    Attempt first = attempt();
    if (first == Attempt::Ok)
        return OpenResult::Opened;
    // Must come before moveAside(), so that the file is not renamed while this connection holds
    // it, and before the second attempt(), which registers a connection under the same name.
    close();
    // Only Corrupt leads to a rename. A locked file, one from a newer schema or a failed migration
    // comes back as Unusable, and replacing it would take a perhaps good history out of use.
    if (first == Attempt::Corrupt && moveAside()) {
        if (attempt() == Attempt::Ok)
            return OpenResult::Recreated;
        close();
    }
    qCWarning(lcHistory) << "running without history this time";
    return OpenResult::Unavailable;
}

// Logs the error and sorts it into Corrupt or Unusable. Only attempt() uses the answer; migrate(),
// the reads and apply() call it for the log line and report failure in their own way.
HistoryDatabase::Attempt HistoryDatabase::classify(const QSqlError& error, const char* what)
{
    // SQLite's extended codes carry the primary code in their low byte: 267 & 0xff is 11, which
    // counts as corrupt. An error without a number converts to 0 and counts as merely unusable.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    const bool corrupt = code == kSqliteCorrupt || code == kSqliteNotADatabase;
    qCWarning(lcHistory).nospace() << m_path << ": " << what << " failed: " << error.text()
                                   << (corrupt ? " (not a usable database)" : "");
    return corrupt ? Attempt::Corrupt : Attempt::Unusable;
}

// One try at opening, from the gentlest step to the ones that write: version, check, WAL,
// migration. On failure the connection stays registered, and the caller has to close() it.
HistoryDatabase::Attempt HistoryDatabase::attempt()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    // Connection options are read when the connection opens, so they have to be set before open().
    db.setConnectOptions(kOpenOptions);
    if (!db.open())
        return classify(db.lastError(), "opening");

    // Read-only steps first, so a file this program will not use stays as it was.
    QSqlQuery query(db);
    // SQLite does not read the file's header until the first statement needs it, so a file that is
    // no database at all often fails here and not in open(). A file just created answers 0.
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return classify(query.lastError(), "reading the schema version");
    const int version = query.value(0).toInt();
    // Tested before the check and the WAL switch, because the journal mode is stored in the file
    // and switching it would alter a file that is to be left alone.
    if (version > kSchemaVersion) {
        qCWarning(lcHistory) << m_path << "has schema version" << version << "from a newer Korvani; left as it is";
        return Attempt::Unusable;
    }
    if (!query.exec(QStringLiteral("PRAGMA quick_check")))
        return classify(query.lastError(), "checking");
    // Damage is reported as result rows, not as an SQL error: a sound file gives the single row
    // "ok", anything else describes a problem. That is why Corrupt is returned directly, without
    // classify().
    if (!query.next() || query.value(0).toString() != QStringLiteral("ok")) {
        qCWarning(lcHistory) << m_path << "failed its check:" << query.value(0).toString();
        return Attempt::Corrupt;
    }
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        return classify(query.lastError(), "switching to WAL");
    if (!query.next() || query.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
        qCWarning(lcHistory) << m_path << "would not switch to WAL";
        return Attempt::Unusable;
    }
    query.finish(); // a statement still open would hold the migration's commit
    // A new file has version 0 and goes through every step. A failed migration is Unusable
    // whatever its cause, so the old data is not moved aside for it.
    if (version < kSchemaVersion && !migrate(version))
        return Attempt::Unusable;
    // With WAL this level syncs at checkpoints and not at each commit: a power cut may lose the
    // latest batches but does not corrupt the file. The result is not checked, as the history also
    // works at the default level.
    query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    query.exec(kWriteBusyTimeout);
    // Set only once the schema is current, since the reads and apply() take this flag as leave to
    // use the tables.
    m_open = true;
    return Attempt::Ok;
}

// Runs the missing steps and the new version number in one transaction. SQLite rolls back table
// changes and user_version alike, so a failure leaves the file at its old version with its old
// tables, ready for another try at the next start.
bool HistoryDatabase::migrate(int fromVersion)
{
    QSqlDatabase db = database();
    if (!db.transaction()) {
        classify(db.lastError(), "starting the migration");
        return false;
    }
    QSqlQuery query(db);
    // The version is the index of the first step still to run: from version 2, steps 2 and 3 run
    // and the file ends at 4. A new step therefore goes at the end of kMigrations together with a
    // higher kSchemaVersion; changing an old step would not reach files already past it.
    for (int version = fromVersion; version < kSchemaVersion; ++version) {
        for (const QString& statement : kMigrations[version]) {
            if (!query.exec(statement)) {
                classify(query.lastError(), "migrating");
                db.rollback();
                return false;
            }
        }
    }
    if (!query.exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion)) || !db.commit()) {
        classify(query.lastError().isValid() ? query.lastError() : db.lastError(), "migrating");
        db.rollback();
        return false;
    }
    // Version 0 means the tables were just made for a new file, which is not worth a line in the
    // log.
    if (fromVersion > 0)
        qCInfo(lcHistory) << m_path << "migrated from schema version" << fromVersion << "to" << kSchemaVersion;
    return true;
}

// Renames the unusable file and keeps its content. Expects the connection to be closed; on false
// the file is still in its place and open() gives up.
bool HistoryDatabase::moveAside()
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".corrupt-") + stamp;
    // The stamp is exact to the second, so a second file put aside within the same second gets
    // "-2" at the end, the next one "-3".
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(m_path, aside)) {
        qCWarning(lcHistory) << "could not move" << m_path << "aside; left as it is";
        return false;
    }
    // Its journal files belong to it, not to the fresh file.
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        // The suffix goes after the whole new name because SQLite finds a journal by the
        // database's name plus the suffix, so the set put aside still belongs together. Left
        // behind, an old -wal would sit beside the fresh file under the name SQLite looks for.
        if (QFileInfo::exists(m_path + suffix))
            QFile::rename(m_path + suffix, aside + suffix);
    }
    qCWarning(lcHistory) << m_path << "was not a usable database; kept as" << aside << "and a fresh one made";
    return true;
}

// The order decides only which rows make the limit, the 10000 watched last; the hash itself keeps
// no order. A failed query logs and gives an empty result, the same as an empty table.
QHash<QString, WatchedEpisode> HistoryDatabase::episodes()
{
    QHash<QString, WatchedEpisode> result;
    if (!m_open)
        return result;
    QSqlQuery query(database());
    // Rows are read once from first to last, so Qt need not cache those already passed.
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT code, position_ms, duration_ms, finished, last_watched FROM episodes"
                                   " ORDER BY last_watched DESC LIMIT %1")
                        .arg(kEpisodeLimit))) {
        classify(query.lastError(), "reading episodes");
        return result;
    }
    while (query.next()) {
        // Columns 4 and 3 are swapped on purpose: WatchedEpisode declares lastWatched before
        // finished, and the values are matched by position. Reordering the struct's fields means
        // changing this line too.
        result.insert(query.value(0).toString(),
                      WatchedEpisode{query.value(1).toLongLong(), query.value(2).toLongLong(),
                                     fromMs(query.value(4).toLongLong()), query.value(3).toBool()});
    }
    return result;
}

// The inner query picks the 20 newest rows before the length is looked at, so overlong addresses
// use up places: with 3 of them among the 20, 17 entries come back. The rowid settles ties between
// equal times.
QList<RecentAddress> HistoryDatabase::addresses()
{
    QList<RecentAddress> result;
    if (!m_open)
        return result;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // The most recent first, then the length of only those: a long address
    // is read no further than that.
    if (!query.exec(QStringLiteral("SELECT address, substr(title, 1, %2), substr(last_code, 1, %2), last_used"
                                   " FROM addresses WHERE rowid IN (SELECT rowid FROM addresses"
                                   " ORDER BY last_used DESC, rowid DESC LIMIT %1) AND length(address) <= %2"
                                   " ORDER BY last_used DESC, rowid DESC")
                        .arg(kAddressLimit)
                        .arg(kAddressLengthLimit))) {
        classify(query.lastError(), "reading addresses");
        return result;
    }
    while (query.next()) {
        result.append(RecentAddress{query.value(0).toString(), query.value(1).toString(),
                                    query.value(2).toString(), fromMs(query.value(3).toLongLong())});
    }
    return result;
}

// Loads at most the 1000 series used last, by address. As in episodes(), the sorting serves the
// limit and is lost in the hash.
QHash<QString, SeriesSettings> HistoryDatabase::series()
{
    QHash<QString, SeriesSettings> result;
    if (!m_open)
        return result;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT address, rate, intro_end_ms, outro_start_ms, last_used FROM series"
                                   " ORDER BY last_used DESC LIMIT %1")
                        .arg(kSeriesLimit))) {
        classify(query.lastError(), "reading series");
        return result;
    }
    while (query.next()) {
        result.insert(query.value(0).toString(),
                      SeriesSettings{query.value(1).toDouble(), query.value(2).toLongLong(),
                                     query.value(3).toLongLong(), fromMs(query.value(4).toLongLong())});
    }
    return result;
}

// Oldest first, with the rowid deciding between entries of the same millisecond. The loop stops at
// 500, so past the limit it is the earliest followed that are loaded, the end that the trimming in
// apply() keeps as well.
QList<FollowedSeries> HistoryDatabase::followed()
{
    QList<FollowedSeries> result;
    if (!m_open)
        return result;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT address, name, codes, new_codes, followed_at, checked_at, check_error"
                                   " FROM followed ORDER BY followed_at, rowid"))) {
        classify(query.lastError(), "reading followed series");
        return result;
    }
    while (query.next() && result.size() < kFollowedLimit) {
        // 0 is how apply() stores "never checked". It becomes an invalid QDateTime here, where
        // fromMs() would make it a check in 1970.
        const qint64 checked = query.value(5).toLongLong();
        result.append(FollowedSeries{query.value(0).toString(), query.value(1).toString(),
                                     codesFrom(query.value(2).toString()), codesFrom(query.value(3).toString()),
                                     fromMs(query.value(4).toLongLong()), checked ? fromMs(checked) : QDateTime(),
                                     query.value(6).toString()});
    }
    return result;
}

// Applies the changes in the order given, which matters: a position after a Clear survives it, one
// before does not. Returns true only when the whole batch is committed; on false none of it is in
// the file, and the same list can be applied again.
bool HistoryDatabase::apply(const std::vector<HistoryChange>& changes)
{
    // An empty batch counts as written when the file is open, without starting a transaction.
    if (!m_open || changes.empty())
        return m_open;
    QSqlDatabase db = database();
    if (!db.transaction()) {
        classify(db.lastError(), "starting a write");
        return false;
    }
    // Each statement is prepared once per batch and bound anew for every change of its kind. The
    // upserts change an existing row in place, so it keeps its rowid and the columns they do not
    // name.
    QSqlQuery position(db);
    position.prepare(QStringLiteral(
        "INSERT INTO episodes(code, position_ms, duration_ms, finished, last_watched) VALUES(?, ?, ?, ?, ?)"
        " ON CONFLICT(code) DO UPDATE SET position_ms = excluded.position_ms, duration_ms = excluded.duration_ms,"
        " finished = excluded.finished, last_watched = excluded.last_watched"));
    // This statement and the next write to the same row from two sides: this one leaves last_code
    // as it was, the next leaves the title. Whichever comes first makes the row, with '' in the
    // other's column.
    QSqlQuery address(db);
    address.prepare(QStringLiteral(
        "INSERT INTO addresses(address, title, last_used) VALUES(?, ?, ?)"
        " ON CONFLICT(address) DO UPDATE SET title = excluded.title, last_used = excluded.last_used"));
    QSqlQuery albumCode(db);
    albumCode.prepare(QStringLiteral(
        "INSERT INTO addresses(address, last_code, last_used) VALUES(?, ?, ?)"
        " ON CONFLICT(address) DO UPDATE SET last_code = excluded.last_code, last_used = excluded.last_used"));
    QSqlQuery series(db);
    series.prepare(QStringLiteral(
        "INSERT INTO series(address, rate, intro_end_ms, outro_start_ms, last_used) VALUES(?, ?, ?, ?, ?)"
        " ON CONFLICT(address) DO UPDATE SET rate = excluded.rate, intro_end_ms = excluded.intro_end_ms,"
        " outro_start_ms = excluded.outro_start_ms, last_used = excluded.last_used"));
    QSqlQuery forget(db);
    forget.prepare(QStringLiteral("DELETE FROM episodes WHERE code = ?"));
    QSqlQuery follow(db);
    follow.prepare(QStringLiteral(
        "INSERT INTO followed(address, name, codes, new_codes, followed_at, checked_at, check_error)"
        " VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(address) DO UPDATE SET name = excluded.name,"
        " codes = excluded.codes, new_codes = excluded.new_codes, followed_at = excluded.followed_at,"
        " checked_at = excluded.checked_at, check_error = excluded.check_error"));
    QSqlQuery unfollow(db);
    unfollow.prepare(QStringLiteral("DELETE FROM followed WHERE address = ?"));
    QSqlQuery plain(db);

    bool ok = true;
    for (const HistoryChange& change : changes) {
        // Points at the statement that ran, so that after the switch the error is read from the
        // right one; Clear uses the plain query.
        QSqlQuery* query = &plain;
        switch (change.kind) {
        case HistoryChange::Kind::Position:
            query = &position;
            position.bindValue(0, change.key);
            position.bindValue(1, change.positionMs);
            position.bindValue(2, change.durationMs);
            position.bindValue(3, change.finished ? 1 : 0);
            position.bindValue(4, change.whenMs);
            ok = position.exec();
            break;
        case HistoryChange::Kind::Forget:
            query = &forget;
            forget.bindValue(0, change.key);
            ok = forget.exec();
            break;
        case HistoryChange::Kind::Address:
        case HistoryChange::Kind::AlbumCode:
            // Both keyed texts: an address's title, an album's last code.
            query = change.kind == HistoryChange::Kind::Address ? &address : &albumCode;
            query->bindValue(0, change.key);
            // A null QString is bound as SQL NULL, which the NOT NULL column refuses, and that
            // would fail the whole batch. The literal is empty but not null.
            query->bindValue(1, change.text.isNull() ? QStringLiteral("") : change.text);
            query->bindValue(2, change.whenMs);
            ok = query->exec();
            break;
        case HistoryChange::Kind::Series:
            query = &series;
            series.bindValue(0, change.key);
            series.bindValue(1, change.series.rate);
            series.bindValue(2, change.series.introEndMs);
            series.bindValue(3, change.series.outroStartMs);
            series.bindValue(4, change.whenMs);
            ok = series.exec();
            break;
        case HistoryChange::Kind::Follow: {
            const FollowedSeries& entry = change.followed;
            query = &follow;
            follow.bindValue(0, change.key);
            follow.bindValue(1, entry.name.isNull() ? QStringLiteral("") : entry.name);
            follow.bindValue(2, codesText(entry.codes));
            follow.bindValue(3, codesText(entry.newCodes));
            follow.bindValue(4, entry.followedAt.toMSecsSinceEpoch());
            // An invalid time is stored as 0, which followed() turns back into an invalid one.
            follow.bindValue(5, entry.checkedAt.isValid() ? entry.checkedAt.toMSecsSinceEpoch() : qint64(0));
            follow.bindValue(6, entry.checkError.isNull() ? QStringLiteral("") : entry.checkError);
            ok = follow.exec();
            break;
        }
        case HistoryChange::Kind::Unfollow:
            query = &unfollow;
            unfollow.bindValue(0, change.key);
            ok = unfollow.exec();
            break;
        case HistoryChange::Kind::Clear:
            // Followed series stay: only what was watched goes.
            ok = plain.exec(QStringLiteral("DELETE FROM episodes")) && plain.exec(QStringLiteral("DELETE FROM addresses"))
                && plain.exec(QStringLiteral("DELETE FROM series"));
            break;
        }
        // Stands outside the switch, so its break ends the loop: after one failure the remaining
        // changes are not tried.
        if (!ok) {
            classify(query->lastError(), "writing");
            break;
        }
    }
    // The bounds, newest kept; the indexes make this cheap when nothing is over.
    if (ok) {
        // LIMIT -1 means no limit, so OFFSET skips the rows to keep and the rest is deleted: of
        // 10003 episodes the 3 watched longest ago go. The followed series are sorted the other
        // way, so there the 500 followed first stay and later ones go. This runs inside the
        // batch's transaction, so a failure here undoes the changes too.
        ok = plain.exec(QStringLiteral("DELETE FROM episodes WHERE rowid IN (SELECT rowid FROM episodes"
                                       " ORDER BY last_watched DESC LIMIT -1 OFFSET %1)")
                            .arg(kEpisodeLimit))
            && plain.exec(QStringLiteral("DELETE FROM addresses WHERE rowid IN (SELECT rowid FROM addresses"
                                         " ORDER BY last_used DESC LIMIT -1 OFFSET %1)")
                              .arg(kAddressLimit))
            && plain.exec(QStringLiteral("DELETE FROM series WHERE rowid IN (SELECT rowid FROM series"
                                         " ORDER BY last_used DESC LIMIT -1 OFFSET %1)")
                              .arg(kSeriesLimit))
            && plain.exec(QStringLiteral("DELETE FROM followed WHERE rowid IN (SELECT rowid FROM followed"
                                         " ORDER BY followed_at LIMIT -1 OFFSET %1)")
                              .arg(kFollowedLimit));
        if (!ok)
            classify(plain.lastError(), "trimming");
    }
    // A commit can fail by itself, for instance when another process holds the file past the busy
    // timeout, so it counts towards the result like any other step.
    if (ok && !db.commit()) {
        classify(db.lastError(), "committing");
        ok = false;
    }
    // Needed after a failed commit too: SQLite may leave that transaction open, and the next
    // apply() could not start its own.
    if (!ok)
        db.rollback();
    return ok;
}

} // namespace korvani
