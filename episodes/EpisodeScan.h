#pragma once

#include "episodes/PatternMatcher.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace korvani {

// One row of the episode list, each field verbatim from one match.
struct EpisodeRow {
    QString title;  // group 2
    QString code;   // group 3: the play code
    QString itemId; // group 1
    friend bool operator==(const EpisodeRow&, const EpisodeRow&) = default;
};
using EpisodeRows = QVector<EpisodeRow>;

enum class Scan { Title, Link, Kw };

// What one page may put into the list. A real title is a few dozen
// characters and a real code or item id a dozen; a hostile page can send
// millions, which would take the window's caption and memory with them.
struct ScanBounds {
    qsizetype maxTitleLength = 1024; // longer titles are cut and end in kTitleCutMark
    qsizetype maxFieldLength = 256;  // a row whose code or item id is longer is dropped
    qsizetype maxRows = 100000;      // per page, all scans together
};
inline const QString kTitleCutMark = QStringLiteral("\u2026");

// A title cut to `maxLength` characters plus the cut mark, never splitting a
// surrogate pair; a title within the bound comes back as it is.
QString boundedTitle(const QString& title, qsizetype maxLength);

QString scanPattern(Scan scan);

// Every match of one scan over a page given as UTF-8, in page order, within
// `bounds`. An engine error ends the scan with the rows found so far; bytes
// that are not UTF-8 give no rows.
EpisodeRows runScan(Scan scan, const QByteArray& utf8Page,
                    PatternMatcher::Engine engine = PatternMatcher::Engine::Jit, const ScanBounds& bounds = {});

// A page's text as UTF-8. Qt writes any lone surrogate as '?', so these
// bytes are valid UTF-8 by construction and the scans need not check them.
class Utf8Page {
public:
    explicit Utf8Page(const QString& text) : m_bytes(text.toUtf8()) {}
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The same as above over a converted page, without the engine's own check
// of the whole page, which costs more than the scan itself.
EpisodeRows runScan(Scan scan, const Utf8Page& page, PatternMatcher::Engine engine = PatternMatcher::Engine::Jit,
                    const ScanBounds& bounds = {});

// The rows a load of `address` finds in `pageText`: the title scan or the
// link scan by the address's ending, then the kw scan where the address asks
// for it. The page is converted to UTF-8 once for all scans; `bounds.maxRows`
// counts the rows of all scans together.
EpisodeRows scanPage(const QString& address, const QString& pageText, const ScanBounds& bounds = {});

} // namespace korvani
