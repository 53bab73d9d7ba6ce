#include "app/EpisodeRowDelegate.h"

#include "watch/EpisodeListModel.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace korvani {
namespace {

// Drawn in the row's own text colour, so that a mark shows on the
// selection's gold as on the list's bronze.
QColor markColour(const QStyleOptionViewItem& option)
{
    const bool selected = option.state & QStyle::State_Selected;
    return option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
}

} // namespace

void EpisodeRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideMiddle;
    // Titles start in one column, marked or not: an unmarked row keeps the
    // mark's room empty.
    if (!(option->features & QStyleOptionViewItem::HasDecoration) && index.column() == EpisodeListModel::TitleColumn) {
        static const QIcon blank = [] {
            QPixmap empty(kMarkSize, kMarkSize);
            empty.fill(Qt::transparent);
            return QIcon(empty);
        }();
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = blank;
        option->decorationSize = QSize(kMarkSize, kMarkSize);
    }
}

void EpisodeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const bool playing = index.data(EpisodeListModel::NowPlayingRole).toBool();
    const QVariant share = index.data(EpisodeListModel::ProgressRole);
    if (!playing && !share.isValid())
        return;
    painter->save();
    const QColor colour = markColour(option);
    if (playing)
        painter->fillRect(QRect(option.rect.left(), option.rect.top(), kPlayingBarWidth, option.rect.height()), colour);
    if (share.isValid()) {
        // Under the title, from where it starts to the row's right end.
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        const int left = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget).left();
        const QRect track(left, option.rect.bottom() - kProgressBarHeight, std::max(0, option.rect.right() - 3 - left),
                          kProgressBarHeight);
        QColor dim = colour;
        dim.setAlphaF(0.3);
        painter->fillRect(track, dim);
        painter->fillRect(QRect(track.topLeft(), QSize(qRound(track.width() * share.toDouble()), track.height())),
                          colour);
    }
    painter->restore();
}

} // namespace korvani
