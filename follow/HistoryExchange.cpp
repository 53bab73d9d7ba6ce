/*
 * Writes the whole history as one JSON document and brings such a document back into a history.
 * Import runs in two stages: the bytes are first read into a HistoryFile with every expected field
 * checked, and only a file that passes whole is merged. Inside the reader the first wrong value
 * throws a Refusal, which readHistoryFile() turns into the message for the viewer. The merge then
 * goes record by record, and the later time decides between the file and what is here. Writer and
 * reader share key names and units (milliseconds since the epoch for dates), so a change to one
 * needs the same change in the other.
 */
#include "follow/HistoryExchange.h"

#include "episodes/EpisodeScan.h"
#include "history/History.h"
#include "watch/SeriesPace.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <cmath>

namespace korvani {
namespace {

const QString kFormat = QStringLiteral("korvani-history");
const QString kRefused = QStringLiteral("不是可以导入的观看记录文件（%1），什么也没有改。");
// Bounds of what one file may hold: the history's own, and a page's.
constexpr qint64 kLatestMs = 4'102'444'800'000; // 2100-01-01
// Seven days, 604,800,000 ms: the upper bound for positions, durations and the intro and outro
// marks.
constexpr qint64 kLongestMs = qint64{7} * 24 * 60 * 60 * 1000;
constexpr qsizetype kAddressLength = 2048;
constexpr qsizetype kTextLength = 1024;

// Thrown inside the reader only, and caught there.
struct Refusal {
    QString reason;
};

// Never returns, so the checks below can go on after it as if the value were good, without an else
// or a result to pass up.
[[noreturn]] void refuse(const QString& reason)
{
    throw Refusal{reason};
}

// Names the place of a wrong value for the viewer, counting from 1: index 0 of episodes with the
// key code gives “episodes”第 1 项的“code”.
QString where(const QString& list, qsizetype index, const QString& key)
{
    return QStringLiteral("“%1”第 %2 项的“%3”").arg(list).arg(index + 1).arg(key);
}

qint64 integer(const QJsonObject& object, const QString& key, qint64 lowest, qint64 highest, const QString& at)
{
    const QJsonValue value = object.value(key);
    const double number = value.toDouble();
    // A missing key gives an undefined value, which is not a number and is refused here too. JSON
    // numbers arrive as doubles, so 1.5 has to be turned away by hand; whole numbers within the
    // bounds used here are far below 2^53 and convert exactly.
    if (!value.isDouble() || std::floor(number) != number || number < double(lowest) || number > double(highest))
        refuse(QStringLiteral("%1不是 %2 到 %3 之间的整数").arg(at).arg(lowest).arg(highest));
    return qint64(number);
}

QString text(const QJsonObject& object, const QString& key, qsizetype longest, bool mayBeEmpty, const QString& at)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        refuse(QStringLiteral("%1不是文字").arg(at));
    const QString result = value.toString();
    // The length is counted in QChars, not bytes. Only callers that pass mayBeEmpty, for a name or
    // a check's error, accept an empty text; an address or a code identifies its record and must
    // have one.
    if (result.size() > longest || (!mayBeEmpty && result.isEmpty()))
        refuse(QStringLiteral("%1是空的或太长").arg(at));
    return result;
}

QStringList codes(const QJsonObject& object, const QString& key, const QString& at)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        refuse(QStringLiteral("%1不是列表").arg(at));
    const QJsonArray array = value.toArray();
    // The same bounds as a scan of a page, by their defaults, so a file cannot bring in a longer
    // list or longer codes than those allow.
    const ScanBounds bounds;
    if (array.size() > bounds.maxRows)
        refuse(QStringLiteral("%1超过 %2 项").arg(at).arg(bounds.maxRows));
    QStringList result;
    result.reserve(array.size());
    for (const QJsonValue& code : array) {
        if (!code.isString() || code.toString().isEmpty() || code.toString().size() > bounds.maxFieldLength)
            refuse(QStringLiteral("%1里有不是剧集代码的项").arg(at));
        result.append(code.toString());
    }
    return result;
}

QJsonArray list(const QJsonObject& root, const QString& key, qsizetype most)
{
    const QJsonValue value = root.value(key);
    if (!value.isArray())
        refuse(QStringLiteral("“%1”不是列表").arg(key));
    const QJsonArray array = value.toArray();
    if (array.size() > most)
        refuse(QStringLiteral("“%1”超过 %2 项").arg(key).arg(most));
    // Checked for all items here, so the loops in read() can call toObject() without asking again;
    // on another kind of value it would quietly give an empty object.
    for (const QJsonValue& item : array) {
        if (!item.isObject())
            refuse(QStringLiteral("“%1”里有不是对象的项").arg(key));
    }
    return array;
}

// Note that 0 becomes a valid date in 1970, not an invalid one; where 0 means no date, the caller
// has to tell the two apart.
QDateTime fromMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Builds the file's contents in full or throws. The order goes from cheap to costly: size, JSON
// syntax, format and version, then the three lists, each with its number of items checked before
// its first item is read.
HistoryFile read(const QByteArray& bytes)
{
    if (bytes.size() > HistoryFile::kMaximumBytes)
        refuse(QStringLiteral("超过 %1 MB").arg(HistoryFile::kMaximumBytes / (1024 * 1024)));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        refuse(QStringLiteral("JSON 有误：%1").arg(error.errorString()));
    if (!document.isObject())
        refuse(QStringLiteral("最外层不是对象"));
    const QJsonObject root = document.object();
    // A missing or non-text format reads as an empty string and is refused by the same comparison.
    if (root.value(QStringLiteral("format")).toString() != kFormat)
        refuse(QStringLiteral("“format”不是 %1").arg(kFormat));
    const QJsonValue version = root.value(QStringLiteral("version"));
    // The type is asked first, so a version written as text is refused as well. Only the exact
    // number passes: neither older nor newer files are converted.
    if (!version.isDouble() || version.toDouble() != HistoryFile::kVersion)
        refuse(QStringLiteral("版本不是 %1").arg(HistoryFile::kVersion));

    HistoryFile file;
    const QString episodes = QStringLiteral("episodes");
    const QJsonArray episodeList = list(root, episodes, HistoryDatabase::kEpisodeLimit);
    for (qsizetype i = 0; i < episodeList.size(); ++i) {
        const QJsonObject item = episodeList.at(i).toObject();
        const auto at = [&](const char* key) { return where(episodes, i, QString::fromLatin1(key)); };
        const QString code = text(item, QStringLiteral("code"), ScanBounds{}.maxFieldLength, false, at("code"));
        WatchedEpisode episode;
        episode.positionMs = integer(item, QStringLiteral("positionMs"), 0, kLongestMs, at("positionMs"));
        episode.durationMs = integer(item, QStringLiteral("durationMs"), 0, kLongestMs, at("durationMs"));
        episode.lastWatched = fromMs(integer(item, QStringLiteral("lastWatchedMs"), 0, kLatestMs, at("lastWatchedMs")));
        const QJsonValue finished = item.value(QStringLiteral("finished"));
        if (!finished.isBool())
            refuse(QStringLiteral("%1不是 true 或 false").arg(at("finished")));
        episode.finished = finished.toBool();
        file.episodes.append({code, episode});
    }
    const QString series = QStringLiteral("series");
    const QJsonArray seriesList = list(root, series, HistoryDatabase::kSeriesLimit);
    for (qsizetype i = 0; i < seriesList.size(); ++i) {
        const QJsonObject item = seriesList.at(i).toObject();
        const auto at = [&](const char* key) { return where(series, i, QString::fromLatin1(key)); };
        const QString address = text(item, QStringLiteral("address"), kAddressLength, false, at("address"));
        SeriesSettings settings;
        const QJsonValue rate = item.value(QStringLiteral("rate"));
        if (!rate.isDouble() || !(rate.toDouble() >= kMinimumSeriesRate && rate.toDouble() <= kMaximumSeriesRate))
            refuse(QStringLiteral("%1不是 %2 到 %3 之间的数").arg(at("rate")).arg(kMinimumSeriesRate).arg(kMaximumSeriesRate));
        settings.rate = rate.toDouble();
        // The lowest value is -1 here, not 0 as for the other times, so a mark stored as -1 passes
        // through export and import unchanged.
        settings.introEndMs = integer(item, QStringLiteral("introEndMs"), -1, kLongestMs, at("introEndMs"));
        settings.outroStartMs = integer(item, QStringLiteral("outroStartMs"), -1, kLongestMs, at("outroStartMs"));
        settings.lastUsed = fromMs(integer(item, QStringLiteral("lastUsedMs"), 0, kLatestMs, at("lastUsedMs")));
        file.series.append({address, settings});
    }
    const QString followed = QStringLiteral("followed");
    const QJsonArray followedList = list(root, followed, HistoryDatabase::kFollowedLimit);
    QSet<QString> addresses;
    for (qsizetype i = 0; i < followedList.size(); ++i) {
        const QJsonObject item = followedList.at(i).toObject();
        const auto at = [&](const char* key) { return where(followed, i, QString::fromLatin1(key)); };
        FollowedSeries entry;
        entry.address = text(item, QStringLiteral("address"), kAddressLength, false, at("address"));
        entry.name = text(item, QStringLiteral("name"), kTextLength, true, at("name"));
        entry.codes = codes(item, QStringLiteral("codes"), at("codes"));
        entry.newCodes = codes(item, QStringLiteral("newCodes"), at("newCodes"));
        entry.followedAt = fromMs(integer(item, QStringLiteral("followedAtMs"), 0, kLatestMs, at("followedAtMs")));
        const qint64 checked = integer(item, QStringLiteral("checkedAtMs"), 0, kLatestMs, at("checkedAtMs"));
        // The writer puts 0 for a series that was never checked. It has to come back as an invalid
        // date, since takeFetch() knows the first fetch by that; a date in 1970 would make it
        // report newly listed episodes as new.
        entry.checkedAt = checked ? fromMs(checked) : QDateTime();
        entry.checkError = text(item, QStringLiteral("checkError"), kTextLength, true, at("checkError"));
        // One entry for each address: the merge counts the file's unknown series against the limit
        // before it follows any, and a repeated address would be counted twice.
        if (addresses.contains(entry.address))
            refuse(QStringLiteral("%1重复了").arg(at("address")));
        addresses.insert(entry.address);
        file.followed.append(entry);
    }
    return file;
}

} // namespace

// Episodes and series come out in the hash's order, which says nothing and may differ between two
// exports; followed series keep the order the history gives them in.
QByteArray writeHistoryFile(const History& history)
{
    QJsonArray episodes;
    const QHash<QString, WatchedEpisode>& watched = history.episodes();
    for (auto it = watched.cbegin(); it != watched.cend(); ++it) {
        episodes.append(QJsonObject{{QStringLiteral("code"), it.key()},
                                    {QStringLiteral("positionMs"), it->positionMs},
                                    {QStringLiteral("durationMs"), it->durationMs},
                                    {QStringLiteral("finished"), it->finished},
                                    {QStringLiteral("lastWatchedMs"), it->lastWatched.toMSecsSinceEpoch()}});
    }
    QJsonArray series;
    const QHash<QString, SeriesSettings>& settings = history.allSeries();
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        series.append(QJsonObject{{QStringLiteral("address"), it.key()},
                                  {QStringLiteral("rate"), it->rate},
                                  {QStringLiteral("introEndMs"), it->introEndMs},
                                  {QStringLiteral("outroStartMs"), it->outroStartMs},
                                  {QStringLiteral("lastUsedMs"), it->lastUsed.toMSecsSinceEpoch()}});
    }
    // Unlike the other two lists, the address is part of the record itself here and not the key of
    // a hash.
    QJsonArray followed;
    for (const FollowedSeries& entry : history.followed()) {
        followed.append(QJsonObject{
            {QStringLiteral("address"), entry.address},
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("codes"), QJsonArray::fromStringList(entry.codes)},
            {QStringLiteral("newCodes"), QJsonArray::fromStringList(entry.newCodes)},
            {QStringLiteral("followedAtMs"), entry.followedAt.toMSecsSinceEpoch()},
            {QStringLiteral("checkedAtMs"), entry.checkedAt.isValid() ? entry.checkedAt.toMSecsSinceEpoch() : 0},
            {QStringLiteral("checkError"), entry.checkError}});
    }
    const QJsonObject root{{QStringLiteral("format"), kFormat},
                           {QStringLiteral("version"), HistoryFile::kVersion},
                           {QStringLiteral("episodes"), episodes},
                           {QStringLiteral("series"), series},
                           {QStringLiteral("followed"), followed}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The one place where a Refusal is caught. The result holds either the file or the finished
// message, so callers ask the variant which of the two it is.
std::variant<HistoryFile, QString> readHistoryFile(const QByteArray& bytes)
{
    try {
        return read(bytes);
    } catch (const Refusal& refusal) {
        return kRefused.arg(refusal.reason);
    }
}

// Both reasons to refuse are settled before the first record is written, so a refused import
// leaves the history as it was. The counts returned are of records taken from the file, not of
// those it holds.
std::variant<HistoryMerge, QString> mergeHistoryFile(History& history, const HistoryFile& file)
{
    if (!history.available())
        return QStringLiteral("观看记录不可用，什么也没有导入。");
    // Only series not followed here yet add to the total: with 10 followed and a file of 4, of
    // which 3 are among them, the result is 11. Going over the limit refuses the whole import
    // instead of taking a part.
    int added = 0;
    for (const FollowedSeries& entry : file.followed)
        added += history.followedSeries(entry.address) ? 0 : 1;
    if (history.followed().size() + added > HistoryDatabase::kFollowedLimit)
        return QStringLiteral("导入后追的剧会超过 %1 部，什么也没有导入。").arg(HistoryDatabase::kFollowedLimit);

    HistoryMerge merged;
    for (const auto& [code, episode] : file.episodes) {
        const WatchedEpisode* mine = history.episode(code);
        // Strictly later, so on equal times the record here stays and is not counted. The whole
        // record is taken, position and finished mark together; the two sides are never mixed.
        if (!mine || episode.lastWatched > mine->lastWatched) {
            history.recordEpisodeAsOf(code, episode);
            ++merged.episodes;
        }
    }
    for (const auto& [address, settings] : file.series) {
        const SeriesSettings mine = history.series(address);
        // series() gives settings to compare whether or not there is a record, so allSeries() is
        // asked first; an unknown address is taken whatever its time.
        if (!history.allSeries().contains(address) || settings.lastUsed > mine.lastUsed) {
            history.recordSeriesAsOf(address, settings);
            ++merged.series;
        }
    }
    for (const FollowedSeries& entry : file.followed) {
        // Three cases for a series followed on both sides: a file check at 10:00 against one here
        // at 09:00 takes the file's entry, a check here that never took place does too, and an
        // entry the file never checked leaves this one alone.
        const FollowedSeries* mine = history.followedSeries(entry.address);
        // A series followed here too keeps what was found here, unless the
        // file's check is the later one.
        if (mine && !(entry.checkedAt.isValid() && (!mine->checkedAt.isValid() || entry.checkedAt > mine->checkedAt)))
            continue;
        history.follow(entry);
        // Counts replaced entries as well as added ones, so it can be higher than the number added
        // to the limit above.
        ++merged.followed;
    }
    return merged;
}

QString exportHistory(const History& history, const QString& path)
{
    QSaveFile file(path);
    // Each step runs only if the one before went well. QSaveFile writes beside the target and puts
    // the new file in its place on commit(), so a failure before that leaves an earlier export at
    // this path intact.
    if (!file.open(QIODevice::WriteOnly) || file.write(writeHistoryFile(history)) < 0 || !file.commit())
        return QStringLiteral("无法写入 %1：%2").arg(path, file.errorString());
    // An empty text means the export went well.
    return {};
}

std::variant<HistoryMerge, QString> importHistory(History& history, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取 %1：%2").arg(path, file.errorString());
    // Asked before reading, so that a huge file is not loaded into memory just to be refused.
    if (file.size() > HistoryFile::kMaximumBytes)
        return kRefused.arg(QStringLiteral("超过 %1 MB").arg(HistoryFile::kMaximumBytes / (1024 * 1024)));
    // Reads at most one byte over the limit. That byte lets read() see that a file is too long
    // even if it grew after the size was asked; cut at the limit itself, it would look like broken
    // JSON instead.
    std::variant<HistoryFile, QString> read = readHistoryFile(file.read(HistoryFile::kMaximumBytes + 1));
    if (const QString* refused = std::get_if<QString>(&read))
        return *refused;
    // Reached only with a file that passed every check; the merge can still refuse, and its
    // message is handed on unchanged.
    return mergeHistoryFile(history, std::get<HistoryFile>(read));
}

} // namespace korvani
