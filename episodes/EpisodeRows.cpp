/*
 * Stores episode rows as byte spans into shared UTF-8 pages and answers lookups on them without
 * building strings. Rows enter through appendFound(), which points into the page they were found
 * in, or through append(), which copies strings into a page the object owns; both end in
 * appendRow(), and m_rows and m_codeHashes stay parallel. Code lookups go through the hashes first
 * and read page bytes just for candidates. The episode index is derived from the rows and rebuilt
 * on demand, even from const methods, so it should be built before an object is read by several
 * threads.
 */
#include "episodes/EpisodeRows.h"

#include <QHashFunctions>
#include <QMultiHash>
#include <QSet>

#include <numeric>
#include <string_view>

namespace korvani {

EpisodeRows::EpisodeRows(std::initializer_list<EpisodeRow> rows)
{
    reserve(static_cast<qsizetype>(rows.size()));
    for (const EpisodeRow& row : rows)
        append(row);
}

// The view points into the page's own memory and is good only while that page is unchanged;
// append() may move the own page's bytes.
QByteArrayView EpisodeRows::bytes(const Row& row, const Span& span) const
{
    return QByteArrayView(m_pages.at(row.page)).sliced(span.begin, span.length);
}

QString EpisodeRows::title(qsizetype i) const
{
    const Row& row = m_rows.at(i);
    QString title = QString::fromUtf8(bytes(row, row.title));
    // The mark is not in the page, so it cannot be part of the span and is added here.
    if (row.titleCut)
        title += kTitleCutMark;
    return title;
}

QString EpisodeRows::code(qsizetype i) const
{
    const Row& row = m_rows.at(i);
    return QString::fromUtf8(bytes(row, row.code));
}

// Narrowed to 32 bits to keep the array small. Different codes can share a hash, so a hit must be
// confirmed by comparing the bytes.
quint32 EpisodeRows::codeHash(QByteArrayView utf8Code)
{
    return static_cast<quint32>(qHash(utf8Code));
}

QList<qsizetype> EpisodeRows::rowsWithCode(QByteArrayView utf8Code, qsizetype atMost) const
{
    const quint32 hash = codeHash(utf8Code);
    QList<qsizetype> found;
    // The limit is tested before each row, so the search stops at the last row wanted, and an
    // `atMost` of 0 finds nothing.
    for (qsizetype i = 0; i < m_codeHashes.size() && found.size() < atMost; ++i) {
        if (m_codeHashes.at(i) != hash)
            continue;
        const Row& row = m_rows.at(i);
        if (bytes(row, row.code) == utf8Code)
            found.append(i);
    }
    return found;
}

namespace {

// Bytes of multi-byte UTF-8 characters are outside A to Z and pass through unchanged, whatever the
// locale.
char foldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `haystack` holds `folded` (already folded), ASCII letters in either
// case. UTF-8 never matches inside another character, so bytes will do.
bool containsFolded(QByteArrayView haystack, QByteArrayView folded)
{
    // Negative when `folded` is the longer one, and then the loop does not run. With 10 bytes
    // against 3 the last start is 7. `folded` must not be empty, because front() reads its first
    // byte; the caller deals with empty text beforehand.
    const qsizetype last = haystack.size() - folded.size();
    const char first = folded.front();
    for (qsizetype at = 0; at <= last; ++at) {
        if (foldAscii(haystack[at]) != first)
            continue;
        qsizetype i = 1;
        while (i < folded.size() && foldAscii(haystack[at + i]) == folded[i])
            ++i;
        if (i == folded.size())
            return true;
    }
    return false;
}

} // namespace

QList<qsizetype> EpisodeRows::rowsWithTitleContaining(QByteArrayView utf8Text) const
{
    QList<qsizetype> found;
    // Empty text is held by every title, so all row numbers are returned.
    if (utf8Text.isEmpty()) {
        found.resize(m_rows.size());
        std::iota(found.begin(), found.end(), qsizetype(0));
        return found;
    }
    QByteArray folded = utf8Text.toByteArray();
    bool letters = false;
    for (char& c : folded) {
        // An upper-case letter is noticed because folding changes it, a lower-case one by its
        // range: "EP12" becomes "ep12" with `letters` true, while "12" leaves it false.
        letters = letters || foldAscii(c) != c || (c >= 'a' && c <= 'z');
        c = foldAscii(c);
    }
    // Without ASCII letters (digits, Chinese) the bytes are compared as they
    // are, which the library does a word at a time.
    const std::string_view needle(folded.constData(), static_cast<size_t>(folded.size()));
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows.at(i);
        // Settled from the span alone, without touching the page.
        if (row.title.length < folded.size())
            continue;
        const QByteArrayView title = bytes(row, row.title);
        const bool holds = letters ? containsFolded(title, folded)
                                   : std::string_view(title.data(), static_cast<size_t>(title.size())).find(needle) !=
                                         std::string_view::npos;
        if (holds)
            found.append(i);
    }
    return found;
}

QList<qsizetype> EpisodeRows::rowsWithCodeIn(const QList<QByteArray>& utf8Codes) const
{
    // Hashes first, as rowsWithCode does: only the rows that may match are read.
    QSet<quint32> hashes;
    hashes.reserve(utf8Codes.size());
    const QSet<QByteArray> codes(utf8Codes.cbegin(), utf8Codes.cend());
    // Walks the set rather than the list, so a code given twice is hashed once.
    for (const QByteArray& code : codes)
        hashes.insert(codeHash(code));
    QList<qsizetype> found;
    for (qsizetype i = 0; i < m_codeHashes.size(); ++i) {
        if (!hashes.contains(m_codeHashes.at(i)))
            continue;
        const Row& row = m_rows.at(i);
        // A row's hash may equal that of a wanted code by chance, so the code itself decides.
        if (codes.contains(bytes(row, row.code).toByteArray()))
            found.append(i);
    }
    return found;
}

// Codes A, B, A give m_episodeOf 0, 1, 0 and m_episodeRows 0, 1. One pass is enough, because a
// code's first row is always met before its repeats.
void EpisodeRows::indexEpisodes() const
{
    const qsizetype count = m_rows.size();
    m_episodeOf.resize(count);
    m_episodeRows.clear();
    // By the hashes; only rows of one hash have their codes compared.
    QMultiHash<quint32, qint32> firstRows;
    firstRows.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        const quint32 hash = m_codeHashes.at(i);
        const QByteArrayView code = bytes(m_rows.at(i), m_rows.at(i).code);
        qint32 first = -1;
        // Several entries under one hash are distinct codes that collide, which is why this is a
        // multi-hash and the bytes are compared.
        for (auto [it, end] = firstRows.equal_range(hash); it != end; ++it) {
            if (bytes(m_rows.at(*it), m_rows.at(*it).code) == code) {
                first = *it;
                break;
            }
        }
        // No earlier row has this code, so the row starts an episode and stands for itself.
        if (first < 0) {
            first = i;
            firstRows.insert(hash, i);
            m_episodeRows.append(i);
        }
        m_episodeOf[i] = first;
    }
}

qsizetype EpisodeRows::episodeRow(qsizetype i) const
{
    // Comparing sizes is enough to notice a stale index: appending leaves it shorter than the
    // rows, while truncate() and clear() empty it.
    if (m_episodeOf.size() != m_rows.size())
        indexEpisodes();
    return m_episodeOf.at(i);
}

const QList<qint32>& EpisodeRows::episodeRows() const
{
    if (m_episodeOf.size() != m_rows.size())
        indexEpisodes();
    return m_episodeRows;
}

// The row's page must already be in m_pages, since the code is read from it for the hash.
void EpisodeRows::appendRow(const Row& row)
{
    m_rows.append(row);
    m_codeHashes.append(codeHash(bytes(row, row.code)));
}

QString EpisodeRows::itemId(qsizetype i) const
{
    const Row& row = m_rows.at(i);
    return QString::fromUtf8(bytes(row, row.itemId));
}

// A page is recognised by its buffer address and size, not by its content, which avoids comparing
// whole pages. Holding the page here keeps its buffer alive, so the address cannot be reused by
// another. The own page is skipped because append() goes on changing it.
qint32 EpisodeRows::pageIndex(const QByteArray& page)
{
    // Rows of one page come in one after the other: the last page is the
    // one to look at first.
    for (qsizetype p = m_pages.size() - 1; p >= 0; --p) {
        const QByteArray& known = m_pages.at(p);
        if (p != m_ownPage && known.constData() == page.constData() && known.size() == page.size())
            return static_cast<qint32>(p);
    }
    m_pages.append(page);
    return static_cast<qint32>(m_pages.size() - 1);
}

qint32 EpisodeRows::ownPage()
{
    if (m_ownPage < 0) {
        m_pages.append(QByteArray());
        m_ownPage = static_cast<qint32>(m_pages.size() - 1);
    }
    return m_ownPage;
}

void EpisodeRows::appendFound(const QByteArray& utf8Page, Span title, bool titleCut, Span code, Span itemId)
{
    appendRow(Row{title, code, itemId, pageIndex(utf8Page), titleCut});
}

// Into an empty own page, title "ab", code "c1" and item id "7" give the spans 0+2, 2+2 and 4+1.
// Spans are offsets, so earlier rows stay right when the page grows and its buffer moves.
// ownPage() has to come before the reference is taken, as it may add to m_pages.
void EpisodeRows::append(const EpisodeRow& row)
{
    const qint32 page = ownPage();
    QByteArray& own = m_pages[page];
    const auto add = [&own](const QString& text) {
        const Span span{own.size(), 0};
        own += text.toUtf8();
        return Span{span.begin, own.size() - span.begin};
    };
    const Span title = add(row.title);
    const Span code = add(row.code);
    const Span itemId = add(row.itemId);
    appendRow(Row{title, code, itemId, page, false});
}

EpisodeRows& EpisodeRows::operator+=(const EpisodeRows& other)
{
    // The loops below read `other` while adding to this object, so adding an object to itself goes
    // through a copy, which shares the data until one side changes.
    if (&other == this) {
        const EpisodeRows copy = other;
        return *this += copy;
    }
    // Maps each page number of `other` to its number here; the copied rows are renumbered through
    // it.
    QList<qint32> pages(other.m_pages.size());
    for (qsizetype p = 0; p < other.m_pages.size(); ++p) {
        if (p == other.m_ownPage) {
            // The other rows' own strings become a page of ours, shared.
            m_pages.append(other.m_pages.at(p));
            pages[p] = static_cast<qint32>(m_pages.size() - 1);
        } else {
            pages[p] = pageIndex(other.m_pages.at(p));
        }
    }
    m_rows.reserve(m_rows.size() + other.m_rows.size());
    for (Row row : other.m_rows) {
        row.page = pages.at(row.page);
        m_rows.append(row);
    }
    // A hash depends on the code's bytes and not on the page number, so the hashes carry over as
    // they are.
    m_codeHashes += other.m_codeHashes;
    return *this;
}

void EpisodeRows::clear()
{
    m_rows.clear();
    m_codeHashes.clear();
    m_episodeOf.clear();
    m_episodeRows.clear();
    m_pages.clear();
    // The own page went with the others; the next append() starts a new one.
    m_ownPage = -1;
}

// Counts capacity rather than size, so room that was reserved but not filled is included.
qsizetype EpisodeRows::rowBytes() const
{
    return m_rows.capacity() * static_cast<qsizetype>(sizeof(Row)) +
           m_codeHashes.capacity() * static_cast<qsizetype>(sizeof(quint32)) +
           (m_episodeOf.capacity() + m_episodeRows.capacity()) * static_cast<qsizetype>(sizeof(qint32)) +
           m_pages.capacity() * static_cast<qsizetype>(sizeof(QByteArray));
}

// A page shared with other copies is counted in full here as well.
qsizetype EpisodeRows::pageBytes() const
{
    qsizetype total = 0;
    for (const QByteArray& page : m_pages)
        total += page.capacity();
    return total;
}

// Compares what the rows say, not where they are stored: rows found in a page equal the same rows
// given as strings. Strings are built just for a pair where one title is cut and the other is not.
bool operator==(const EpisodeRows& a, const EpisodeRows& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const EpisodeRows::Row& x = a.m_rows.at(i);
        const EpisodeRows::Row& y = b.m_rows.at(i);
        if (a.bytes(x, x.code) != b.bytes(y, y.code) || a.bytes(x, x.itemId) != b.bytes(y, y.itemId))
            return false;
        // A cut title and one given with its mark compare by their text.
        if (x.titleCut == y.titleCut ? a.bytes(x, x.title) != b.bytes(y, y.title) : a.title(i) != b.title(i))
            return false;
    }
    return true;
}

} // namespace korvani
