#include "episodes/EpisodeScan.h"

#include "common/Constants.h"
#include "episodes/AddressRules.h"

namespace korvani {

QString ScanPattern(Scan scan)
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

namespace {

EpisodeRows scan(Scan which, const QByteArray& utf8Page, PatternMatcher::Engine engine, PatternMatcher::Utf8 validity)
{
    EpisodeRows rows;
    PatternMatcher matcher(ScanPattern(which), engine);
    matcher.setSubject(utf8Page, validity);
    while (matcher.matchAgain())
        rows.append(EpisodeRow{matcher.group(2), matcher.group(3), matcher.group(1)});
    return rows;
}

} // namespace

EpisodeRows RunScan(Scan scan, const QByteArray& utf8Page, PatternMatcher::Engine engine)
{
    return korvani::scan(scan, utf8Page, engine, PatternMatcher::Utf8::Check);
}

EpisodeRows RunScan(Scan scan, const Utf8Page& page, PatternMatcher::Engine engine)
{
    return korvani::scan(scan, page.bytes(), engine, PatternMatcher::Utf8::KnownValid);
}

EpisodeRows ScanPage(const QString& address, const QString& pageText)
{
    const Utf8Page page(pageText);
    EpisodeRows rows;
    if (EndsWithHtml(address))
        rows += RunScan(Scan::Title, page);
    else if (EndsWithSlash(address))
        rows += RunScan(Scan::Link, page);
    if (WantsKwScan(address))
        rows += RunScan(Scan::Kw, page);
    return rows;
}

} // namespace korvani
