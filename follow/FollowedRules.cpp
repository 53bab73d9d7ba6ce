/*
 * Works on one followed entry and on the history's episodes, both handed in, and keeps no state of
 * its own. takeFetch() and takeFailure() change the entry after a check, while the others only
 * read it. Two orders carry the meaning throughout: codes stand in page order, so a place in the
 * list is an episode's number, and an episode counts as begun as soon as the history has a record
 * for its code.
 */
#include "follow/FollowedRules.h"

#include <QRegularExpression>
#include <QSet>

namespace korvani {

QString seriesNameFromTitle(const QString& title)
{
    static const QRegularExpression number(QStringLiteral(
        "\\s*(?:第\\s*[0-9０-９零一二三四五六七八九十百千]+\\s*[集话話期回]|(?:EP|Ep|ep|E)\\s*\\d+|\\d+)\\s*[\\]）)】]?\\s*$"));
    static const QRegularExpression leading(QStringLiteral(
        "^\\s*[【\\[（(]?\\s*第\\s*[0-9０-９零一二三四五六七八九十百千]+\\s*[集话話期回]\\s*[\\]）)】]?[\\s\\-_:：]*"));
    static const QRegularExpression opening(QStringLiteral("[\\s\\-_:：【\\[（(]+$"));
    // The order matters: for 某剧【第12集】 the closing number goes first with its bracket, then the 【
    // left at the end, which gives 某剧. A number in front, as in 第3集 某剧, goes last.
    QString name = title.trimmed();
    name.remove(number);
    name.remove(opening);
    name.remove(leading);
    // A title that is nothing but a number, such as 1984 or 第12集, would end up empty and is kept
    // whole.
    return name.isEmpty() ? title.trimmed() : name;
}

QStringList distinctCodes(const EpisodeRows& rows)
{
    QStringList codes;
    QSet<QString> seen;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString code = rows.code(i);
        if (!code.isEmpty() && !seen.contains(code)) {
            seen.insert(code);
            codes.append(code);
        }
    }
    return codes;
}

QStringList takeFetch(FollowedSeries& entry, const QStringList& listed, const QString& pageName, const QDateTime& when)
{
    QStringList codes = listed;
    codes.removeDuplicates();
    QStringList fresh;
    // Compared with the codes still in the entry, so this has to run before they are replaced
    // below. Codes a, b and a page listing a, b, c give c.
    if (entry.checkedAt.isValid()) {
        const QSet<QString> before(entry.codes.cbegin(), entry.codes.cend());
        for (const QString& code : codes) {
            if (!before.contains(code))
                fresh.append(code);
        }
    }
    // New ones stay new until the page no longer lists them.
    const QSet<QString> stillListed(codes.cbegin(), codes.cend());
    QStringList newCodes;
    // Earlier new codes come before the fresh ones. With c new and a page now listing b, c, d, the
    // result is c, d; had c gone from the page, only d.
    for (const QString& code : entry.newCodes + fresh) {
        if (stillListed.contains(code) && !newCodes.contains(code))
            newCodes.append(code);
    }
    entry.codes = codes;
    entry.newCodes = newCodes;
    entry.checkedAt = when;
    entry.checkError.clear();
    if (!pageName.trimmed().isEmpty())
        entry.name = pageName.trimmed();
    return fresh;
}

// Codes, new codes and checkedAt stay as they were. An empty reason gets a text, because an empty
// checkError stands for a good check.
void takeFailure(FollowedSeries& entry, const QString& reason)
{
    // A failed fetch is no first fetch: what it would have found stays to find.
    entry.checkError = reason.isEmpty() ? QStringLiteral("未知原因") : reason;
}

int unwatchedNew(const FollowedSeries& entry, const QHash<QString, WatchedEpisode>& episodes)
{
    int count = 0;
    for (const QString& code : entry.newCodes)
        count += episodes.contains(code) ? 0 : 1;
    return count;
}

int furthestWatched(const FollowedSeries& entry, const QHash<QString, WatchedEpisode>& episodes)
{
    // Searched from the end, so gaps do not matter: records for the 2nd and 7th of ten episodes
    // give 7.
    for (qsizetype i = entry.codes.size() - 1; i >= 0; --i) {
        if (episodes.contains(entry.codes.at(i)))
            return int(i + 1);
    }
    return 0;
}

QString codeToGoOn(const FollowedSeries& entry, const QHash<QString, WatchedEpisode>& episodes)
{
    // Two passes, as an episode begun goes before an unwatched one even when it stands later: with
    // the first finished, the second untouched and the third begun, the third is the answer.
    for (const QString& code : entry.codes) {
        const auto found = episodes.constFind(code);
        if (found != episodes.cend() && !found->finished)
            return code;
    }
    for (const QString& code : entry.codes) {
        if (!episodes.contains(code))
            return code;
    }
    return entry.codes.isEmpty() ? QString() : entry.codes.last();
}

QStringList codesBefore(const FollowedSeries& entry, const QString& fromCode)
{
    // indexOf() gives -1 for a code the page does not list, so an unknown fromCode falls through
    // to the next choice just as an empty one does.
    qsizetype end = fromCode.isEmpty() ? -1 : entry.codes.indexOf(fromCode);
    if (end < 0 && !entry.newCodes.isEmpty())
        end = entry.codes.indexOf(entry.newCodes.first());
    // The bound of 0 covers an empty list. The episode at end is itself left out: of five codes,
    // the first four are returned.
    if (end < 0)
        end = std::max<qsizetype>(0, entry.codes.size() - 1);
    return entry.codes.mid(0, end);
}

} // namespace korvani
