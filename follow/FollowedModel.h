#pragma once
// 我的追剧 as a list: one row per followed series with its name, how far the
// viewer has got (看到第N集 / 共M集), its new episodes (3 集更新), when it was
// last watched and how its last check went. Read from the history when told
// to; the view draws it.

#include <QAbstractListModel>
#include <QDateTime>
#include <QString>

#include <vector>

namespace korvani {

class History;

class FollowedModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        AddressRole = Qt::UserRole + 1,
        NameRole,
        ProgressRole,    // 看到第N集 / 共M集
        BadgeRole,       // "3 集更新", empty without new episodes
        LastWatchedRole, // 上次观看：…, or 还没看过
        CheckErrorRole,  // 上次检查失败：reason, empty after a good check
        NewCountRole,
    };

    explicit FollowedModel(const History& history, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString address(int row) const;
    // Read again from the history (the list, the marks and the positions).
    void refresh();

private:
    struct Row {
        QString address;
        QString name;
        int furthest = 0;
        int total = 0;
        int newCount = 0;
        QDateTime lastWatched;
        QString checkError;
    };
    QString text(const Row& row) const;

    const History& m_history;
    std::vector<Row> m_rows;
};

} // namespace korvani
