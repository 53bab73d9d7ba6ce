#include "episodes/EpisodeScan.h"

#include "common/Hosts.h"
#include "episodes/AddressRules.h"
#include "episodes/ScanLog.h"

#include <QElapsedTimer>

namespace korvani {
namespace {

// The three scans; the link scan's pattern has the main host in its middle.
const QString kTitleScanPattern = QStringLiteral("iid:(.*?),.*?title:\"(.*?)\".*?icode:\"(.*?)\"");
const QString kLinkScanHead =
    QStringLiteral("iid=\"(.*?)\">.*?<div class=\"txt\"><h6><a title=\"(.*?)\" href=\"http://");
const QString kLinkScanTail = QStringLiteral("/programs/view/(.*?)/?fr=rec1\">");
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

QString boundedTitle(const QString& title, qsizetype maxLength)
{
    if (title.size() <= maxLength)
        return title;
    qsizetype keep = std::max<qsizetype>(0, maxLength);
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

EpisodeRows runScanOver(Scan which, const QByteArray& utf8Page, PatternMatcher::Engine engine, PatternMatcher::Utf8 validity,
                 const ScanBounds& bounds)
{
    QElapsedTimer clock;
    clock.start();
    EpisodeRows rows;
    PatternMatcher matcher(scanPattern(which), engine);
    matcher.setSubject(utf8Page, validity);
    qsizetype cutTitles = 0;
    qsizetype droppedRows = 0;
    bool full = rows.size() >= bounds.maxRows;
    while (!full && matcher.matchAgain()) {
        EpisodeRow row{matcher.group(2), matcher.group(3), matcher.group(1)};
        if (row.code.size() > bounds.maxFieldLength || row.itemId.size() > bounds.maxFieldLength) {
            // A cut code would only build a wrong player address.
            ++droppedRows;
            continue;
        }
        if (row.title.size() > bounds.maxTitleLength) {
            row.title = boundedTitle(row.title, bounds.maxTitleLength);
            ++cutTitles;
        }
        rows.append(std::move(row));
        full = rows.size() >= bounds.maxRows;
    }
    if (matcher.stoppedOnError())
        qCWarning(lcScan, "%s scan stopped by the engine after %lld rows", scanName(which),
                  static_cast<long long>(rows.size()));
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
            static_cast<long long>(rows.size()), static_cast<long long>(utf8Page.size()),
            static_cast<long long>(clock.elapsed()));
    return rows;
}

} // namespace

EpisodeRows runScan(Scan scan, const QByteArray& utf8Page, PatternMatcher::Engine engine, const ScanBounds& bounds)
{
    return runScanOver(scan, utf8Page, engine, PatternMatcher::Utf8::Check, bounds);
}

EpisodeRows runScan(Scan scan, const Utf8Page& page, PatternMatcher::Engine engine, const ScanBounds& bounds)
{
    return runScanOver(scan, page.bytes(), engine, PatternMatcher::Utf8::KnownValid, bounds);
}

EpisodeRows scanPage(const QString& address, const QString& pageText, const ScanBounds& bounds)
{
    const Utf8Page page(pageText);
    EpisodeRows rows;
    ScanBounds left = bounds;
    auto add = [&](Scan which) {
        if (left.maxRows <= 0)
            return;
        const EpisodeRows found = runScan(which, page, PatternMatcher::Engine::Jit, left);
        left.maxRows -= found.size();
        rows += found;
    };
    if (endsWithHtml(address))
        add(Scan::Title);
    else if (endsWithSlash(address))
        add(Scan::Link);
    if (wantsKwScan(address))
        add(Scan::Kw);
    return rows;
}

} // namespace korvani
