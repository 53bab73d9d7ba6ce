#pragma once
// Pages on which every start of a scan can only fail, after trying the
// pieces between the pattern's lazy gaps in every combination the engine
// allows. One builder for the tests, the benchmark and the fuzzers' seeds.
// Header-only: the fuzzers build without Qt Test.

#include "common/Hosts.h"
#include "episodes/EpisodeScan.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace korvani::test {

// A scan's pattern as its literal pieces: the start, the pieces met between
// the lazy gaps, and the end piece whose absence makes every start fail.
struct HostileShape {
    Scan scan;
    const char* name;
    QByteArray start;
    QList<QByteArray> pieces;
    QByteArray end;
};

inline QList<HostileShape> HostileShapes()
{
    const QByteArray host = kMainHost.toUtf8();
    return {
        {Scan::Title, "title", "iid:", {",", "title:\"a", "\"", "icode:\""}, "\""},
        {Scan::Kw, "kw", "iid:", {",", "kw:\"a", "\"", "icode:\""}, "\""},
        {Scan::Link,
         "link",
         "iid=\"",
         {"\">", "<div class=\"txt\"><h6><a title=\"a", "\" href=\"http://" + host + "/programs/view/b"},
         "/?fr=rec1\">"},
    };
}

// `starts` numbered starts, then `tailItems` items with a title and a stray
// quote: just under the interpreter's match limit per start with 40 (about
// 22 s for 300 starts), nothing for the JIT.
inline QByteArray NumberedHostileTitlePage(int starts = 300, int tailItems = 40)
{
    QByteArray page;
    for (int i = 0; i < starts; ++i)
        page += "iid:" + QByteArray::number(i) + ' ';
    page += QByteArray(", title:\"a\" \"b\" ").repeated(tailItems);
    return page;
}

// About `size` bytes in the worst shape the benchmark found for each scan.
inline QByteArray HostilePage(Scan scan, qsizetype size = 2 * 1000 * 1000)
{
    switch (scan) {
    case Scan::Title:
        return QByteArray("iid:").repeated(size / 1000 / 4) + QByteArray(",title:\"a\"").repeated(size / 10) + "icode:\"";
    case Scan::Kw:
        return QByteArray("iid:,kw:\"a\"\"").repeated(size / 12);
    case Scan::Link:
        return QByteArray("iid=\"\"><div class=\"txt\"><h6><a title=\"a/?fr=rec1\">").repeated(size / 52);
    }
    return {};
}

struct HostileCandidate {
    QString label;
    QByteArray page;
};

// Pages of about `size` bytes in every shape worth trying on one pattern.
inline QList<HostileCandidate> HostileCandidates(const HostileShape& shape, qsizetype size)
{
    QList<HostileCandidate> pages;
    pages.append({QStringLiteral("the tests' page"), HostilePage(shape.scan, size)});
    QByteArray allButLast;
    for (qsizetype i = 0; i + 1 < shape.pieces.size(); ++i)
        allButLast += shape.pieces.at(i);
    const QByteArray last = shape.pieces.last();

    // Starts first, then a tail of every piece but the last, the last once.
    for (double share : {0.001, 0.1, 0.5, 0.9}) {
        const qsizetype starts = static_cast<qsizetype>(size * share) / shape.start.size();
        const qsizetype units = (size - starts * shape.start.size()) / allButLast.size();
        pages.append({QStringLiteral("starts then tail (%1% starts)").arg(share * 100),
                      shape.start.repeated(starts) + allButLast.repeated(units) + last});
    }
    // Starts interleaved with the tail, so no two starts see the same text.
    for (int per : {1, 3, 10, 100, 1000}) {
        const QByteArray unit = shape.start + allButLast.repeated(per);
        pages.append({QStringLiteral("interleaved, %1 units per start").arg(per), unit.repeated(size / unit.size()) + last});
    }
    // Numbered starts, then the pieces but the last twice over with blanks,
    // never the last one.
    for (qsizetype starts : {300, 3000, 30000}) {
        QByteArray page;
        for (qsizetype i = 0; i < starts; ++i)
            page += shape.start + QByteArray::number(i) + ' ';
        QByteArray unit;
        for (qsizetype i = 0; i + 1 < shape.pieces.size(); ++i)
            unit += shape.pieces.at(i) + ' ';
        unit += unit;
        pages.append({QStringLiteral("%1 numbered starts, then doubled pieces").arg(starts),
                      page + unit.repeated((size - page.size()) / unit.size())});
    }
    // Every piece but one, for each piece in turn.
    for (qsizetype skip = 0; skip < shape.pieces.size(); ++skip) {
        QByteArray unit = shape.start;
        for (qsizetype i = 0; i < shape.pieces.size(); ++i) {
            if (i != skip)
                unit += shape.pieces.at(i);
        }
        unit += shape.end;
        pages.append({QStringLiteral("every piece but piece %1").arg(skip + 1), unit.repeated(size / unit.size())});
    }
    // Nothing but starts and one end piece.
    pages.append({QStringLiteral("starts only"), shape.start.repeated(size / shape.start.size()) + shape.end});
    return pages;
}

// Small enough for the interpreter to finish within a generous limit.
inline QByteArray SmallHostileTitlePage()
{
    return NumberedHostileTitlePage(30, 8) + "icode:\"";
}

// A small hostile page per scan, named, for the fuzzers' seeds: small, since
// the fuzzer runs the interpreter on each input and its mutations.
inline QList<HostileCandidate> HostileSeeds()
{
    QList<HostileCandidate> seeds = {{QStringLiteral("hostile"), SmallHostileTitlePage()}};
    for (const HostileShape& shape : HostileShapes())
        seeds.append({QStringLiteral("hostile-%1").arg(QLatin1String(shape.name)), HostilePage(shape.scan, 300)});
    return seeds;
}

} // namespace korvani::test
