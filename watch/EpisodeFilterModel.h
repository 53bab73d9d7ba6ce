#pragma once
// The episode list as it is shown: the rows whose title holds the filter's
// text (ASCII letters in either case, everything else as typed), without the
// watched ones (played to their end) when those are hidden. It is worked out once per change of
// the filter, from the page's bytes, and then stands: a row that becomes
// watched while watched rows are hidden stays until the filter changes, so
// the list does not jump under the pointer. With one row per episode, a row
// repeating an earlier row's code is left out. Rows are the album's; this
// only chooses which are shown, and in the album's order.

#include <QAbstractProxyModel>
#include <QList>

#include <optional>

namespace korvani {

class EpisodeListModel;

class EpisodeFilterModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit EpisodeFilterModel(EpisodeListModel* episodes, QObject* parent = nullptr);

    void setFilter(const QString& text, bool hideWatched);
    void setOneRowPerEpisode(bool on);
    const QString& text() const { return m_text; }
    bool hidesWatched() const { return m_hideWatched; }
    bool oneRowPerEpisode() const { return m_oneRowPerEpisode; }
    // Whether any row may be left out.
    bool isFiltering() const { return !m_text.isEmpty() || m_hideWatched || m_oneRowPerEpisode; }

    // The album's row a shown row is, and the shown row an album's row is
    // (none when it is left out).
    int albumRow(int shownRow) const;
    std::optional<int> shownRow(int albumRow) const;

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;

private:
    struct Choice {
        QString text;
        bool hideWatched = false;
        bool oneRowPerEpisode = false;
        bool filters() const { return !text.isEmpty() || hideWatched || oneRowPerEpisode; }
    };
    void choose(const Choice& choice);
    QList<int> rowsFor(const Choice& choice) const;
    void sourceChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    EpisodeListModel* m_episodes;
    QString m_text;
    bool m_hideWatched = false;
    bool m_oneRowPerEpisode = false;
    QList<int> m_rows; // the album's rows shown, ascending; unused when not filtering
};

} // namespace korvani
