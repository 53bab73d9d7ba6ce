#pragma once
// The episode list as the user sees it: a report-style list of one visible
// column (the title, under its caption), the play code and the item id
// carried in hidden columns, every row one line high, Home and End going to
// the first and the last row. While it has no rows it may say why, in its
// empty area (no box).
//
// A table view, not a tree: a tree lays out a record per row whenever its
// rows change, so listing 100,000 rows held the window for more than a
// frame; a table of rows of one height keeps only each row's height, and
// asks the model for the rows it draws.

#include <QTableView>

namespace korvani {

class EpisodeListView : public QTableView {
    Q_OBJECT
public:
    explicit EpisodeListView(QWidget* parent = nullptr);

    // Shows the model's title column alone, as wide as the list.
    void setModel(QAbstractItemModel* model) override;

    static constexpr int kTitleColumnWidth = 130;

    // What the empty list says (empty: nothing); drawn while it has no rows.
    void setEmptyText(const QString& text);
    const QString& emptyText() const { return m_emptyText; }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // One line of text, or a watched mark, in the style's item margins,
    // unless measured already (a font or style change asks again). Measured
    // when the first rows are about to come, not while the window is built:
    // the measure loads the CJK font, which would otherwise hold the
    // window's first appearance.
    void fitRowHeightOnce();
    bool m_rowHeightFitted = false;
    QString m_emptyText;
    QMetaObject::Connection m_fitBeforeReset;
    QMetaObject::Connection m_fitBeforeInsert;
};

} // namespace korvani
