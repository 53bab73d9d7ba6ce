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

QString ScanPattern(Scan scan);

// Every match of one scan over a page given as UTF-8, in page order. An
// engine error ends the scan with the rows found so far; bytes that are not
// UTF-8 give no rows.
EpisodeRows RunScan(Scan scan, const QByteArray& utf8Page,
                    PatternMatcher::Engine engine = PatternMatcher::Engine::Jit);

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
EpisodeRows RunScan(Scan scan, const Utf8Page& page, PatternMatcher::Engine engine = PatternMatcher::Engine::Jit);

// The rows a load of `address` finds in `pageText`: the title scan or the
// link scan by the address's ending, then the kw scan where the address asks
// for it. The page is converted to UTF-8 once for all scans.
EpisodeRows ScanPage(const QString& address, const QString& pageText);

} // namespace korvani
