#pragma once

#include <QLayout>
#include <QList>

namespace korvani {

// The docking layout the window's design is drawn with: controls are aligned
// to the top, bottom or left edge of their container, or fill what is left
// (client). Top controls stack downwards in the order they appear in the
// layout, so a bar inserted in front takes the top edge and pushes the others
// down. Children that are not in the layout keep the place they were given.
class EdgeLayout : public QLayout {
    Q_OBJECT
public:
    enum class Edge { Top, Bottom, Left, Client };

    explicit EdgeLayout(QWidget* parent);
    ~EdgeLayout() override;

    // The container's EdgeLayout, made on first use.
    static EdgeLayout* of(QWidget* container);

    void addWidget(QWidget* widget, Edge edge);
    void insertWidget(int index, QWidget* widget, Edge edge);

    // Builds the layouts of a window description: each descendant that carries
    // the dynamic property "align" ("top", "bottom", "left", "client") joins
    // an EdgeLayout of its parent, in the order of the children.
    static void applyAlignments(QWidget* root);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        Edge edge;
    };
    QList<Entry> m_entries;
};

} // namespace korvani
