#include "app/EpisodeListView.h"

#include "app/EpisodeRowDelegate.h"
#include "watch/EpisodeListModel.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>

namespace korvani {
namespace {

// Measures a caption in the font it is drawn in. QHeaderView measures every
// caption in bold, for a highlighted section this list never shows, and
// that alone loads the bold face of the CJK font (1.4 MiB) for good.
class CaptionHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        if (!model())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.section = logicalIndex;
        option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        option.fontMetrics = fontMetrics();
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    }
};

} // namespace

EpisodeListView::EpisodeListView(QWidget* parent)
    : QTableView(parent)
{
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab leaves the list, as it leaves any other control.
    setTabKeyNavigation(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideMiddle);
    setItemDelegate(new EpisodeRowDelegate(this));

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalHeader(new CaptionHeader(Qt::Horizontal, this));
    QHeaderView* columns = horizontalHeader();
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setHighlightSections(false);
    columns->setSectionsClickable(false);
    columns->setStretchLastSection(false);
}

void EpisodeListView::setModel(QAbstractItemModel* model)
{
    disconnect(m_fitBeforeReset);
    disconnect(m_fitBeforeInsert);
    // The row height is set before the row header makes its rows: set later,
    // it would be reported row by row.
    if (model && model->rowCount() > 0)
        fitRowHeightOnce();
    QTableView::setModel(model);
    if (!model)
        return;
    m_fitBeforeReset =
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &EpisodeListView::fitRowHeightOnce);
    m_fitBeforeInsert =
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &EpisodeListView::fitRowHeightOnce);
    // Titles take what the list column is given, however it is widened.
    horizontalHeader()->setSectionResizeMode(EpisodeListModel::TitleColumn, QHeaderView::Stretch);
    setColumnHidden(EpisodeListModel::CodeColumn, true);
    setColumnHidden(EpisodeListModel::ItemIdColumn, true);
}

QModelIndex EpisodeListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // A table's Home and End stay in the row; in a list of rows they go to
    // its first and last, as Ctrl+Home and Ctrl+End do.
    if (action == MoveHome || action == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
}

void EpisodeListView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_rowHeightFitted = false;
        if (model() && model()->rowCount() > 0)
            fitRowHeightOnce();
    }
    QTableView::changeEvent(event);
}

void EpisodeListView::setEmptyText(const QString& text)
{
    if (text == m_emptyText)
        return;
    m_emptyText = text;
    // Read by assistive technology as the list's description, as it is seen.
    setAccessibleDescription(text);
    viewport()->update();
}

void EpisodeListView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (m_emptyText.isEmpty() || (model() && model()->rowCount() > 0))
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    constexpr int kMargin = 4;
    painter.drawText(viewport()->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
                     Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
}

void EpisodeListView::fitRowHeightOnce()
{
    if (m_rowHeightFitted)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // A line of a title beside a watched mark's icon, the taller of the two;
    // titles are mostly Chinese, whose fallback font has taller lines.
    option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.text = QStringLiteral("第1集");
    const int height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
    verticalHeader()->setDefaultSectionSize(height);
    m_rowHeightFitted = true;
}

} // namespace korvani
