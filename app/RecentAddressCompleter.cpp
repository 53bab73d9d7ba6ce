/*
 * Fills a completer from a list of recent addresses and reports the one chosen. Each entry carries
 * two texts, the line shown and the bare address under a role of its own.
 */
#include "app/RecentAddressCompleter.h"

#include <QStandardItemModel>

namespace korvani {
namespace {

// What goes into the box when an entry is chosen: the address alone.
constexpr int kAddressRole = Qt::UserRole + 1;

} // namespace

RecentAddressCompleter::RecentAddressCompleter(QObject* parent)
    : QCompleter(parent), m_addresses(new QStandardItemModel(this))
{
    setModel(m_addresses);
    setCompletionRole(kAddressRole);
    setCaseSensitivity(Qt::CaseInsensitive);
    setFilterMode(Qt::MatchContains);
    // activated is overloaded; the index form is needed to read the address role.
    connect(this, QOverload<const QModelIndex&>::of(&QCompleter::activated), this,
            [this](const QModelIndex& index) { Q_EMIT addressChosen(index.data(kAddressRole).toString()); });
}

void RecentAddressCompleter::offer(const QList<RecentAddress>& addresses)
{
    // Replaces the former list; clear() deletes its items, and the model owns each one appended
    // below.
    m_addresses->clear();
    for (const RecentAddress& recent : addresses) {
        auto* item = new QStandardItem(recent.title.isEmpty() ? recent.address
                                                              : recent.title + QStringLiteral(" - ") + recent.address);
        item->setData(recent.address, kAddressRole);
        m_addresses->appendRow(item);
    }
}

} // namespace korvani
