#pragma once
// Draws one row of the episode list: its title, cut in the middle only when
// it cannot fit; a bar down the left edge of the playing episode's rows; a
// thin bar under the title of a row begun and not finished, as long as the
// share watched. The marks are the model's roles; this only draws them.

#include <QStyledItemDelegate>

namespace korvani {

class EpisodeRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kPlayingBarWidth = 3;
    static constexpr int kProgressBarHeight = 2;
    static constexpr int kMarkSize = 12; // the model's icons

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace korvani
