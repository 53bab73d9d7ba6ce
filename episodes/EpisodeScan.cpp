/*
 * Finds the episode rows of a page by matching patterns against its UTF-8 bytes. scanPage()
 * chooses the scans from the address and runs them one after the other into one list under a
 * shared row limit; runScan() runs a single named scan and leaves the episode index unbuilt. Both
 * go through scanInto(), which takes each match's groups, applies the length bounds and records
 * spans instead of strings. Bytes held in a Utf8Page are passed to the matcher as known to be
 * valid, plain byte arrays as still to be checked.
 */
#include "episodes/EpisodeScan.h"

#include "common/Hosts.h"
#include "episodes/AddressRules.h"
#include "episodes/ScanLog.h"
#include "text/CharsetDecoder.h"

#include <QElapsedTimer>

namespace korvani {
namespace {

// The three scans; the link scan's pattern has the main host in its middle.
const QString kTitleScanPattern = QStringLiteral("iid:(.*?),.*?title:\"(.*?)\".*?icode:\"(.*?)\"");
const QString kLinkScanHead =
    QStringLiteral("iid=\"(.*?)\">.*?<div class=\"txt\"><h6><a title=\"(.*?)\" href=\"http://");
// The "?" makes the slash optional and does not match a question mark. In a link ending
// AbC/?fr=rec1 the group therefore has to stretch to "AbC/?" before the rest fits, and the code
// keeps that "/?" ending.
const QString kLinkScanTail = QStringLiteral("/programs/view/(.*?)/?fr=rec1\">");
// As in the other two patterns, group 1 is the item id, 2 the title and 3 the code; scanInto()
// relies on that order.
const QString kKwScanPattern = QStringLiteral("iid:(.*?),.*?kw:\"(.*?)\".*?icode:\"(.*?)\"");

} // namespace

QString scanPattern(Scan scan)
{
    switch (scan) {
    case Scan::Title:
        return kTitleScanPattern;
    case Scan::Link:
        // The host goes in unescaped: its dots match any character.
        return kLinkScanHead + kMainHost + kLinkScanTail;
    case Scan::Kw:
        return kKwScanPattern;
    }
    return QString();
}

// The bound counts UTF-16 units without the mark, so a cut title can be one unit longer than
// `maxLength`: "abcdef" with 3 becomes "abc…".
QString boundedTitle(const QString& title, qsizetype maxLength)
{
    if (title.size() <= maxLength)
        return title;
    qsizetype keep = std::max<qsizetype>(0, maxLength);
    // The last unit kept would be the first half of a surrogate pair, so the pair is left out
    // whole.
    if (keep > 0 && title.at(keep - 1).isHighSurrogate())
        --keep;
    return title.left(keep) + kTitleCutMark;
}

namespace {

const char* scanName(Scan scan)
{
    switch (scan) {
    case Scan::Title:
        return "title";
    case Scan::Link:
        return "link";
    case Scan::Kw:
        return "kw";
    }
    return "?";
}

// UTF-16 units in valid UTF-8: one per character, two for the four-byte ones.
qsizetype utf16Length(const char* bytes, qsizetype length)
{
    qsizetype units = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const auto b = static_cast<uchar>(bytes[i]);
        // Continuation bytes (10xxxxxx) add nothing and each lead byte adds one; a lead byte from
        // 0xF0 up starts a four-byte character and adds a second. "a剧" is four bytes and two
        // units.
        units += (b & 0xC0) != 0x80;
        units += b >= 0xF0;
    }
    return units;
}

// The bytes of the first `maxUnits` UTF-16 units of valid UTF-8, less one
// unit where the cut would split a surrogate pair; -1 when everything fits.
qsizetype utf16Cut(const char* bytes, qsizetype length, qsizetype maxUnits)
{
    // Never more units than bytes.
    if (length <= maxUnits)
        return -1;
    qsizetype units = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const auto b = static_cast<uchar>(bytes[i]);
        if ((b & 0xC0) == 0x80)
            continue;
        const qsizetype width = b >= 0xF0 ? 2 : 1;
        // `i` is at a lead byte here, so the cut falls between characters. For "剧剧剧" with a bound
        // of 2 the third character starts at byte 6 and would make three units, so 6 is returned.
        if (units + width > maxUnits)
            return i;
        units += width;
    }
    // More bytes than the bound but not more units: the same nine bytes with a bound of 5.
    return -1;
}

EpisodeRows::Span toSpan(PatternMatcher::Span span)
{
    return {span.begin, span.length};
}

// Appends the rows of one scan to `rows`; `bounds.maxRows` counts this scan's.
void scanInto(EpisodeRows& rows, Scan which, const QByteArray& utf8Page, PatternMatcher::Engine engine,
          PatternMatcher::Utf8 validity, const ScanBounds& bounds)
{
    QElapsedTimer clock;
    clock.start();
    const qsizetype before = rows.size();
    const auto found = [&] { return rows.size() - before; };
    PatternMatcher matcher(scanPattern(which), engine);
    matcher.setSubject(utf8Page, validity);
    const char* const page = utf8Page.constData();
    // Bounds in UTF-16 units, as the strings built from the rows count them;
    // a span of no more bytes than the bound is within it.
    const auto overlong = [&](const PatternMatcher::Span& span) {
        return span.length > bounds.maxFieldLength && utf16Length(page + span.begin, span.length) > bounds.maxFieldLength;
    };
    qsizetype cutTitles = 0;
    qsizetype droppedRows = 0;
    // A limit of zero or less is full from the start, and the matcher is never asked.
    bool full = found() >= bounds.maxRows;
    while (!full && matcher.matchAgain()) {
        const PatternMatcher::Span code = matcher.groupSpan(3);
        const PatternMatcher::Span itemId = matcher.groupSpan(1);
        // Dropped rows do not count towards maxRows.
        if (overlong(code) || overlong(itemId)) {
            // A cut code would only build a wrong player address.
            ++droppedRows;
            continue;
        }
        PatternMatcher::Span title = matcher.groupSpan(2);
        const qsizetype cut = utf16Cut(page + title.begin, title.length, bounds.maxTitleLength);
        if (cut >= 0) {
            title.length = cut;
            ++cutTitles;
        }
        rows.appendFound(utf8Page, toSpan(title), cut >= 0, toSpan(code), toSpan(itemId));
        // Also true when the page held exactly maxRows rows, so the warning below says that the
        // limit was reached, not that rows were left behind.
        full = found() >= bounds.maxRows;
    }
    // The rows found before the engine gave up are kept.
    if (matcher.stoppedOnError())
        qCWarning(lcScan, "%s scan stopped by the engine after %lld rows", scanName(which),
                  static_cast<long long>(found()));
    if (cutTitles > 0)
        qCWarning(lcScan, "%s scan: %lld titles longer than %lld characters were cut", scanName(which),
                  static_cast<long long>(cutTitles), static_cast<long long>(bounds.maxTitleLength));
    if (droppedRows > 0)
        qCWarning(lcScan, "%s scan: %lld rows with a code or item id longer than %lld characters were dropped",
                  scanName(which), static_cast<long long>(droppedRows), static_cast<long long>(bounds.maxFieldLength));
    if (full)
        qCWarning(lcScan, "%s scan stopped at the limit of %lld rows per page", scanName(which),
                  static_cast<long long>(bounds.maxRows));
    qCDebug(lcScan, "%s scan: %lld rows from %lld bytes in %lld ms", scanName(which),
            static_cast<long long>(found()), static_cast<long long>(utf8Page.size()),
            static_cast<long long>(clock.elapsed()));
}

} // namespace

// Nothing is known about bytes handed in like this, so the matcher is told to check them; the
// Utf8Page overload below spares that pass.
EpisodeRows runScan(Scan scan, const QByteArray& utf8Page, PatternMatcher::Engine engine, const ScanBounds& bounds)
{
    EpisodeRows rows;
    scanInto(rows, scan, utf8Page, engine, PatternMatcher::Utf8::Check, bounds);
    return rows;
}

EpisodeRows runScan(Scan scan, const Utf8Page& page, PatternMatcher::Engine engine, const ScanBounds& bounds)
{
    EpisodeRows rows;
    scanInto(rows, scan, page.bytes(), engine, PatternMatcher::Utf8::KnownValid, bounds);
    return rows;
}

Utf8Page Utf8Page::decoded(const QByteArray& bytes, const QString& charset)
{
    Utf8Page page;
    page.m_bytes = decodeToUtf8WithCharset(bytes, charset);
    return page;
}

EpisodeRows scanPage(const QString& address, const QString& pageText, const ScanBounds& bounds)
{
    return scanPage(address, Utf8Page(pageText), bounds);
}

EpisodeRows scanPage(const QString& address, const Utf8Page& page, const ScanBounds& bounds)
{
    EpisodeRows rows;
    // The limit covers the page, not each scan: with maxRows 100 and 60 rows from the first scan,
    // the second may add 40. Once nothing is left the next scan is skipped.
    ScanBounds left = bounds;
    auto add = [&](Scan which) {
        if (left.maxRows <= 0)
            return;
        const qsizetype before = rows.size();
        scanInto(rows, which, page.bytes(), PatternMatcher::Engine::Jit, PatternMatcher::Utf8::KnownValid, left);
        left.maxRows -= rows.size() - before;
    };
    if (endsWithHtml(address))
        add(Scan::Title);
    else if (endsWithSlash(address))
        add(Scan::Link);
    // Runs in addition to the scan chosen above, so an albumplay address ending in .html gets its
    // title rows first and the kw rows after them. A code found by both appears twice in the list
    // and counts as one episode in the index.
    if (wantsKwScan(address))
        add(Scan::Kw);
    // Has to follow the last scan, as rows added later would make the index stale.
    rows.indexEpisodes(); // here, off the UI thread
    return rows;
}

} // namespace korvani
