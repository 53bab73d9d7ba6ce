#pragma once
// What the address box offers as you type: the recently loaded addresses,
// each shown with the title it was loaded under, matched anywhere in either.

#include "history/HistoryRecords.h"

#include <QCompleter>
#include <QList>

class QStandardItemModel;

namespace korvani {

class RecentAddressCompleter : public QCompleter {
    Q_OBJECT
public:
    explicit RecentAddressCompleter(QObject* parent = nullptr);

    void offer(const QList<RecentAddress>& addresses);

Q_SIGNALS:
    // One was chosen from the pop-up: the box already shows it.
    void addressChosen(const QString& address);

private:
    QStandardItemModel* m_addresses;
};

} // namespace korvani
