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

EpisodeRows RunScan(Scan scan, const QByteArray& utf8Page, PatternMatcher::Engine engine)
{
    EpisodeRows rows;
    PatternMatcher matcher(ScanPattern(scan), engine);
    matcher.setSubject(utf8Page);
    while (matcher.matchAgain())
        rows.append(EpisodeRow{matcher.group(2), matcher.group(3), matcher.group(1)});
    return rows;
}

EpisodeRows ScanPage(const QString& address, const QString& pageText)
{
    const QByteArray page = pageText.toUtf8();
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
