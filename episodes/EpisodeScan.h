#pragma once

#include "episodes/EpisodeRows.h"
#include "episodes/PatternMatcher.h"

#include <QByteArray>
#include <QString>

namespace korvani {

enum class Scan { Title, Link, Kw };

// What one page may put into the list. A real title is a few dozen
// characters and a real code or item id a dozen; a hostile page can send
// millions, which would take the window's caption and memory with them.
struct ScanBounds {
    qsizetype maxTitleLength = 1024; // longer titles are cut and end in kTitleCutMark
    qsizetype maxFieldLength = 256;  // a row whose code or item id is longer is dropped
    qsizetype maxRows = 100000;      // per page, all scans together
};

// A title cut to `maxLength` characters plus the cut mark, never splitting a
// surrogate pair; a title within the bound comes back as it is.
QString boundedTitle(const QString& title, qsizetype maxLength);

QString scanPattern(Scan scan);

// Every match of one scan over a page given as UTF-8, in page order, within
// `bounds`. The rows point into the page's bytes, which they share. An engine error ends the scan with the rows found so far; bytes
// that are not UTF-8 give no rows.
EpisodeRows runScan(Scan scan, const QByteArray& utf8Page,
                    PatternMatcher::Engine engine = PatternMatcher::Engine::Jit, const ScanBounds& bounds = {});

// A page's text as UTF-8, valid by construction, so the scans need not
// check it: Qt writes any lone surrogate as '?', and the decoder writes
// exactly what Qt would write for the text it decodes.
class Utf8Page {
public:
    explicit Utf8Page(const QString& text) : m_bytes(text.toUtf8()) {}
    // A fetched body decoded in the named charset straight to UTF-8; raises
    // SystemError as DecodeBytes does.
    static Utf8Page decoded(const QByteArray& bytes, const QString& charset);
    const QByteArray& bytes() const { return m_bytes; }

private:
    Utf8Page() = default;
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
// The same over a page already in UTF-8: the way a load goes, from the
// fetched bytes to rows without the page ever being UTF-16.
EpisodeRows scanPage(const QString& address, const Utf8Page& page, const ScanBounds& bounds = {});

} // namespace korvani
