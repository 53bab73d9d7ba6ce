/*
 * Docks widgets to the edges of their container. Entries are kept in insertion order, and
 * setGeometry goes through them once for each edge, cutting every docked strip off the free
 * rectangle until the client entries get the rest. applyAlignments fills such layouts from the
 * widgets' "align" properties. The layout owns its items until takeAt hands one out.
 */
#include "platform/EdgeLayout.h"

#include <QVariant>
#include <QWidget>

#include <optional>

namespace korvani {
namespace {

// A widget without the property arrives here as an empty name and gets no edge, so it stays out of
// the layout.
std::optional<EdgeLayout::Edge> edgeFromName(const QString& name)
{
    if (name == QLatin1String("top"))
        return EdgeLayout::Edge::Top;
    if (name == QLatin1String("bottom"))
        return EdgeLayout::Edge::Bottom;
    if (name == QLatin1String("left"))
        return EdgeLayout::Edge::Left;
    if (name == QLatin1String("client"))
        return EdgeLayout::Edge::Client;
    return std::nullopt;
}

} // namespace

EdgeLayout::EdgeLayout(QWidget* parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

EdgeLayout::~EdgeLayout()
{
    // QLayout leaves its items to the subclass to delete. Deleting a widget's item does not delete
    // the widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

EdgeLayout* EdgeLayout::of(QWidget* container)
{
    if (auto* layout = qobject_cast<EdgeLayout*>(container->layout()))
        return layout;
    return new EdgeLayout(container);
}

void EdgeLayout::addWidget(QWidget* widget, Edge edge)
{
    insertWidget(count(), widget, edge);
}

void EdgeLayout::insertWidget(int index, QWidget* widget, Edge edge)
{
    addChildWidget(widget);
    // An index below zero inserts in front, one past the end appends.
    m_entries.insert(qBound(0, index, count()), Entry{new QWidgetItem(widget), edge});
    invalidate();
}

void EdgeLayout::applyAlignments(QWidget* root)
{
    // Direct children only: the recursion below reaches deeper ones, and each must dock in its own
    // parent.
    const auto children = root->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (const auto edge = edgeFromName(child->property("align").toString()))
            of(root)->addWidget(child, *edge);
        applyAlignments(child);
    }
}

void EdgeLayout::addItem(QLayoutItem* item)
{
    m_entries.append(Entry{item, Edge::Client});
    invalidate();
}

QLayoutItem* EdgeLayout::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).item : nullptr;
}

QLayoutItem* EdgeLayout::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    QLayoutItem* item = m_entries.takeAt(index).item;
    invalidate();
    return item;
}

int EdgeLayout::count() const
{
    return static_cast<int>(m_entries.size());
}

QSize EdgeLayout::sizeHint() const
{
    return minimumSize();
}

QSize EdgeLayout::minimumSize() const
{
    // The design has no minimum size: the window may shrink past its controls.
    return QSize(0, 0);
}

void EdgeLayout::setGeometry(const QRect& rect)
{
    // The base class stores the rectangle that contentsRect() reads next, so this call comes
    // first.
    QLayout::setGeometry(rect);
    QRect free = contentsRect();
    // The order of passes settles the corners: top and bottom bars span the full width, left ones
    // only the height between them. Insertion order counts only within a pass.
    for (Edge pass : {Edge::Top, Edge::Bottom, Edge::Left, Edge::Client}) {
        for (const Entry& entry : std::as_const(m_entries)) {
            // The item of a hidden widget is empty and takes no space.
            if (entry.edge != pass || entry.item->isEmpty())
                continue;
            const QSize hint = entry.item->sizeHint();
            switch (pass) {
            case Edge::Top:
                entry.item->setGeometry(QRect(free.left(), free.top(), free.width(), hint.height()));
                free.setTop(free.top() + hint.height());
                break;
            case Edge::Bottom:
                // QRect's bottom() is the last row inside, hence the + 1: with rows 0 to 599 free,
                // a bar 20 high starts at 580 and leaves 579 as the new bottom.
                entry.item->setGeometry(QRect(free.left(), free.bottom() - hint.height() + 1, free.width(), hint.height()));
                free.setBottom(free.bottom() - hint.height());
                break;
            case Edge::Left:
                entry.item->setGeometry(QRect(free.left(), free.top(), hint.width(), free.height()));
                free.setLeft(free.left() + hint.width());
                break;
            case Edge::Client:
                // The free rectangle is not reduced here, so several client entries get the same
                // area.
                entry.item->setGeometry(free);
                break;
            }
        }
    }
}

} // namespace korvani
