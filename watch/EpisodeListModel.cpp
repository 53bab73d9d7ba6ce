#include "watch/EpisodeListModel.h"

#include "watch/WatchedMarks.h"
#include "history/History.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStringList>

#include <utility>

namespace korvani {
namespace {

// The one caption of the list's header: its rows are the episodes' play addresses.
const QString kTitleHeader = QStringLiteral("分集播放地址");

// A mark before a row's title, as big as the list's row lets it be.
constexpr int kMarkSize = 12;

template <typename Draw>
QIcon markIcon(Draw draw)
{
    QPixmap mark(kMarkSize, kMarkSize);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return QIcon(mark);
}

// A tick, drawn once, before a watched row's title.
QIcon watchedIcon()
{
    static const QIcon icon = markIcon([](QPainter& painter) {
        painter.setPen(QPen(watchedColour(QGuiApplication::palette()), 2));
        painter.drawPolyline(QPolygonF({QPointF(2, 6.5), QPointF(5, 9.5), QPointF(10, 2.5)}));
    });
    return icon;
}

// A play triangle before the playing rows' titles, outlined so that it shows
// on a selected row as on any other.
QIcon playingIcon()
{
    static const QIcon icon = markIcon([](QPainter& painter) {
        painter.setPen(QPen(QColor(0x1d, 0x17, 0x0d), 1));
        painter.setBrush(QColor(0xff, 0xd7, 0x5e));
        painter.drawPolygon(QPolygonF({QPointF(2.5, 1.5), QPointF(10.5, 6), QPointF(2.5, 10.5)}));
    });
    return icon;
}

} // namespace

EpisodeListModel::EpisodeListModel(QObject* parent) : QAbstractTableModel(parent) {}

void EpisodeListModel::setRows(EpisodeRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    logWatchedRows();
}

void EpisodeListModel::logWatchedRows() const
{
    if (!lcHistory().isDebugEnabled() || m_rows.isEmpty())
        return;
    // The first few are enough to tell whether the marks came back.
    constexpr int kNamed = 20;
    QStringList named;
    int count = 0;
    for (int row = 0; row < rowCount(); ++row) {
        if (data(index(row, TitleColumn), SeenRole).toBool() && ++count <= kNamed)
            named << QString::number(row);
    }
    if (count > kNamed)
        named << QStringLiteral("…");
    qCDebug(lcHistory).noquote() << QStringLiteral("%1 rows listed, %2 watched before%3")
                                        .arg(rowCount())
                                        .arg(count)
                                        .arg(count ? QStringLiteral(": ") + named.join(QStringLiteral(", ")) : QString());
}

void EpisodeListModel::clear()
{
    if (m_rows.isEmpty())
        return;
    setRows({});
}

void EpisodeListModel::setHistory(const History* history)
{
    m_history = history;
    watchedChanged();
}

void EpisodeListModel::watchedChanged()
{
    if (!m_rows.isEmpty())
        marksChanged(0, rowCount() - 1);
}

void EpisodeListModel::watchedChanged(const QString& playCode)
{
    // The history keeps no mark for an empty code: nothing to draw again.
    if (playCode.isEmpty())
        return;
    // A view works through every row of a changed range, and through every
    // range: a few rows are reported in runs of neighbours; beyond that, one
    // layout change lets the view draw again what it shows, at the cost of
    // one listing whatever the page.
    const QList<qsizetype> rows = m_rows.rowsWithCode(playCode.toUtf8(), kMarksReportedByRow + 1);
    if (rows.size() > kMarksReportedByRow) {
        Q_EMIT layoutAboutToBeChanged();
        Q_EMIT layoutChanged();
        return;
    }
    for (qsizetype at = 0; at < rows.size();) {
        qsizetype last = at;
        while (last + 1 < rows.size() && rows.at(last + 1) == rows.at(last) + 1)
            ++last;
        marksChanged(static_cast<int>(rows.at(at)), static_cast<int>(rows.at(last)));
        at = last + 1;
    }
}

void EpisodeListModel::setPlayingCode(const QString& playCode)
{
    if (playCode == m_playingCode)
        return;
    const QString before = std::exchange(m_playingCode, playCode);
    watchedChanged(before);
    watchedChanged(playCode);
}

void EpisodeListModel::marksChanged(int first, int last)
{
    Q_EMIT dataChanged(index(first, TitleColumn), index(last, TitleColumn),
                       {Qt::DecorationRole, Qt::ForegroundRole, Qt::ToolTipRole, Qt::AccessibleTextRole, WatchedRole,
                        SeenRole, ProgressRole, NowPlayingRole});
}

const WatchedEpisode* EpisodeListModel::watched(const QString& playCode) const
{
    return m_history ? m_history->episode(playCode) : nullptr;
}

QString EpisodeListModel::title(int row) const
{
    return m_rows.title(row);
}

QString EpisodeListModel::playCode(int row) const
{
    return m_rows.code(row);
}

int EpisodeListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int EpisodeListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EpisodeListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Only the field asked for is built from the page's bytes: the view asks
    // for the rows it shows, not for every row.
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TitleColumn:
            return m_rows.title(row);
        case CodeColumn:
            return m_rows.code(row);
        case ItemIdColumn:
            return m_rows.itemId(row);
        }
        return {};
    case PlayCodeRole:
        return m_rows.code(row);
    case WatchedRole:
    case SeenRole:
    case ProgressRole:
    case NowPlayingRole:
        break;
    default:
        // Asked for the rows on screen only: the marks cost the listing nothing.
        if (index.column() != TitleColumn)
            return {};
        break;
    }
    const QString code = m_rows.code(row);
    const WatchedEpisode* seen = watched(code);
    const bool finished = seen && seen->finished;
    const bool playing = !m_playingCode.isEmpty() && code == m_playingCode;
    switch (role) {
    case WatchedRole:
        return finished;
    case SeenRole:
        return seen != nullptr;
    case ProgressRole:
        if (const std::optional<double> share = seen ? watchedShare(*seen) : std::nullopt)
            return *share;
        return {};
    case NowPlayingRole:
        return playing;
    case Qt::DecorationRole:
        if (playing)
            return playingIcon();
        return finished ? QVariant(watchedIcon()) : QVariant();
    case Qt::ForegroundRole:
        return finished && !playing ? QVariant(watchedColour(QGuiApplication::palette())) : QVariant();
    case Qt::ToolTipRole: {
        // The whole title, which the list may show cut short, then the marks.
        QString tip = m_rows.title(row);
        if (playing)
            tip += QLatin1Char('\n') + rowState(nullptr, true);
        if (seen)
            tip += QLatin1Char('\n') + watchedToolTip(*seen);
        return tip;
    }
    case Qt::AccessibleTextRole: {
        const QString state = rowState(seen, playing);
        return state.isEmpty() ? m_rows.title(row) : m_rows.title(row) + QStringLiteral("，") + state;
    }
    default:
        return {};
    }
}

QVariant EpisodeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == TitleColumn ? kTitleHeader : QString();
}

Qt::ItemFlags EpisodeListModel::flags(const QModelIndex& index) const
{
    // Selectable, never edited in place.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

} // namespace korvani
