/*
 * Turns the history's followed series into rows of plain values and those into the texts a view
 * asks for by role. refresh() does all the reading: it works out progress, new episodes and the
 * latest viewing once for each series and keeps them in m_rows, and data() only formats what is
 * kept there. A change in the history therefore shows after the next refresh(), not before. The
 * same small text helpers serve the single roles and the combined text, so the two agree.
 */
#include "follow/FollowedModel.h"

#include "follow/FollowChecker.h"
#include "follow/FollowedRules.h"
#include "history/History.h"

namespace korvani {
namespace {

QString progressText(int furthest, int total)
{
    return QStringLiteral("看到第%1集 / 共%2集").arg(furthest).arg(total);
}

QString badgeText(int newCount)
{
    return newCount > 0 ? QStringLiteral("%1 集更新").arg(newCount) : QString();
}

QString lastWatchedText(const QDateTime& when)
{
    return when.isValid() ? QStringLiteral("上次观看：") + when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                          : QStringLiteral("还没看过");
}

QString errorText(const QString& reason)
{
    return reason.isEmpty() ? QString() : QStringLiteral("上次检查失败：") + reason;
}

} // namespace

FollowedModel::FollowedModel(const History& history, QObject* parent) : QAbstractListModel(parent), m_history(history)
{
}

int FollowedModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a row has no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString FollowedModel::address(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].address : QString();
}

QString FollowedModel::text(const Row& row) const
{
    QStringList lines{row.name, progressText(row.furthest, row.total)};
    // The progress line is still the last one at this point, so the badge joins it; this has to
    // come before the next append.
    if (row.newCount > 0)
        lines.last() += QStringLiteral("  ") + badgeText(row.newCount);
    lines.append(lastWatchedText(row.lastWatched));
    if (!row.checkError.isEmpty())
        lines.append(errorText(row.checkError));
    return lines.join(QLatin1Char('\n'));
}

QVariant FollowedModel::data(const QModelIndex& index, int role) const
{
    // A valid index has no negative row; the other bound covers an index kept from before a
    // refresh that left fewer rows.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return text(row);
    case AddressRole:
        return row.address;
    case NameRole:
        return row.name;
    case ProgressRole:
        return progressText(row.furthest, row.total);
    case BadgeRole:
        return badgeText(row.newCount);
    case LastWatchedRole:
        return lastWatchedText(row.lastWatched);
    case CheckErrorRole:
        return errorText(row.checkError);
    case NewCountRole:
        return row.newCount;
    default:
        return {};
    }
}

QHash<int, QByteArray> FollowedModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(AddressRole, "address");
    names.insert(NameRole, "name");
    names.insert(ProgressRole, "progress");
    names.insert(BadgeRole, "badge");
    names.insert(LastWatchedRole, "lastWatched");
    names.insert(CheckErrorRole, "checkError");
    return names;
}

void FollowedModel::refresh()
{
    // Clearing and filling stay between the two reset calls, so that views drop their old indexes
    // and read the rows only once they are complete.
    beginResetModel();
    m_rows.clear();
    const QHash<QString, WatchedEpisode>& episodes = m_history.episodes();
    for (const FollowedSeries& entry : m_history.followed()) {
        // Stays invalid when no listed episode has a record, which reads as 还没看过. Otherwise the
        // latest time wins, whatever the order of the codes.
        QDateTime last;
        for (const QString& code : entry.codes) {
            const auto found = episodes.constFind(code);
            if (found != episodes.cend() && (!last.isValid() || found->lastWatched > last))
                last = found->lastWatched;
        }
        // The badge counts new codes without a record in the history, so it can shrink between two
        // checks as episodes are begun.
        m_rows.push_back(Row{entry.address, entry.name, furthestWatched(entry, episodes), int(entry.codes.size()),
                             unwatchedNew(entry, episodes), last, entry.checkError});
        qCDebug(lcFollow).noquote() << "我的追剧:" << entry.address << text(m_rows.back()).replace(QLatin1Char('\n'), QStringLiteral(" | "));
    }
    endResetModel();
}

} // namespace korvani
