#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <limits>

namespace korvani {

// What ends a title that was cut to the scans' bound.
inline const QString kTitleCutMark = QStringLiteral("\u2026");

// One row of the episode list, each field verbatim from one match.
struct EpisodeRow {
    QString title;  // group 2
    QString code;   // group 3: the play code
    QString itemId; // group 1
    friend bool operator==(const EpisodeRow&, const EpisodeRow&) = default;
};

// The rows of a load as spans of the UTF-8 page they were found in. The page
// is shared, not copied, and a row's strings are built only when asked for:
// a page of 100,000 rows costs a few megabytes and no string until the list
// shows a row. Copies are cheap (both the spans and the page are shared), so
// the rows can cross threads in a QVariant.
class EpisodeRows {
public:
    // Bytes [begin, begin + length) of a page.
    struct Span {
        qsizetype begin = 0;
        qsizetype length = 0;
    };

    EpisodeRows() = default;
    EpisodeRows(std::initializer_list<EpisodeRow> rows);

    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }

    // Row i with its three strings built now; i must be a valid index.
    EpisodeRow at(qsizetype i) const { return {title(i), code(i), itemId(i)}; }
    EpisodeRow operator[](qsizetype i) const { return at(i); }
    EpisodeRow first() const { return at(0); }
    // Row i, or an empty row when there is none.
    EpisodeRow value(qsizetype i) const { return i >= 0 && i < size() ? at(i) : EpisodeRow{}; }

    // One field of row i, without building the other two.
    QString title(qsizetype i) const;
    QString code(qsizetype i) const;
    QString itemId(qsizetype i) const;
    // The rows whose code is `utf8Code`, in order (the first `atMost` of
    // them), found without building a string or reading the pages of the
    // rows that differ.
    QList<qsizetype> rowsWithCode(QByteArrayView utf8Code,
                                  qsizetype atMost = std::numeric_limits<qsizetype>::max()) const;
    // The rows whose title holds `utf8Text`, in order, ASCII letters in
    // either case, everything else (Chinese, full-width digits) as it is;
    // read from the page's bytes, without building a string.
    QList<qsizetype> rowsWithTitleContaining(QByteArrayView utf8Text) const;
    // The rows whose code is one of `utf8Codes`, in order.
    QList<qsizetype> rowsWithCodeIn(const QList<QByteArray>& utf8Codes) const;

    // The episodes the rows hold: their distinct codes, in the order each
    // first appears. A later row with a code seen before is that episode
    // again. Worked out by indexEpisodes() (the scan does, off the UI
    // thread), or on first use when the rows changed since.
    // The first row whose code is row i's.
    qsizetype episodeRow(qsizetype i) const;
    // The first row of each episode, ascending.
    const QList<qint32>& episodeRows() const;
    void indexEpisodes() const;

    // A row found in `utf8Page`, which must be valid UTF-8 around the spans.
    // A title cut by the scan's bound gets kTitleCutMark when it is built.
    void appendFound(const QByteArray& utf8Page, Span title, bool titleCut, Span code, Span itemId);
    // A row given as strings; they are kept as UTF-8 (a lone surrogate comes
    // back as '?', as QString::toUtf8 writes it).
    void append(const EpisodeRow& row);
    EpisodeRows& operator+=(const EpisodeRows& other);
    friend EpisodeRows operator+(EpisodeRows rows, const EpisodeRows& more)
    {
        rows += more;
        return rows;
    }
    void reserve(qsizetype rows)
    {
        m_rows.reserve(rows);
        m_codeHashes.reserve(rows);
    }
    // Keeps the first `rows` rows (and every page, until clear()).
    void truncate(qsizetype rows)
    {
        m_rows.resize(std::min(rows, m_rows.size()));
        m_codeHashes.resize(m_rows.size());
        m_episodeOf.clear();
        m_episodeRows.clear();
    }
    void clear();

    // Heap bytes of the rows themselves, and of the pages they point into.
    qsizetype rowBytes() const;
    qsizetype pageBytes() const;

    friend bool operator==(const EpisodeRows& a, const EpisodeRows& b);

    // Walks the rows as EpisodeRow values, built one at a time.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = EpisodeRow;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = EpisodeRow;

        const_iterator() = default;
        EpisodeRow operator*() const { return m_rows->at(m_index); }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_index == b.m_index; }

    private:
        friend class EpisodeRows;
        const_iterator(const EpisodeRows* rows, qsizetype index) : m_rows(rows), m_index(index) {}
        const EpisodeRows* m_rows = nullptr;
        qsizetype m_index = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    struct Row {
        Span title;
        Span code;
        Span itemId;
        qint32 page = 0;
        bool titleCut = false;
    };

    QByteArrayView bytes(const Row& row, const Span& span) const;
    qint32 pageIndex(const QByteArray& page);
    qint32 ownPage();
    void appendRow(const Row& row);
    static quint32 codeHash(QByteArrayView utf8Code);

    QList<QByteArray> m_pages;
    QList<Row> m_rows;
    // Each row's code hashed, in the rows' order: a played episode's rows
    // are found in a small array, where comparing the codes themselves would
    // read a 100,000-row page across (a few milliseconds on the UI thread).
    QList<quint32> m_codeHashes;
    // Each row's episode (its code's first row), and the episodes' first
    // rows; current while there are as many as rows.
    mutable QList<qint32> m_episodeOf;
    mutable QList<qint32> m_episodeRows;
    qint32 m_ownPage = -1; // where append() puts the strings it is given
};

} // namespace korvani
