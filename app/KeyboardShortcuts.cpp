#include "app/KeyboardShortcuts.h"

#include "ui_Unit1.h"

#include <QShortcut>

namespace korvani {
namespace {

const QKeySequence kFocusAddress(Qt::CTRL | Qt::Key_L);
const QKeySequence kQuit(Qt::CTRL | Qt::Key_Q);

} // namespace

void installKeyboardShortcuts(QWidget& window, Ui::TForm1& ui, const std::function<void()>& playSelectedRow)
{
    // Bound to the list alone, so Enter anywhere else keeps its meaning.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* play = new QShortcut(QKeySequence(key), ui.ListView1, nullptr, nullptr, Qt::WidgetShortcut);
        QObject::connect(play, &QShortcut::activated, &window, playSelectedRow);
    }

    auto* focusAddress = new QShortcut(kFocusAddress, &window);
    QObject::connect(focusAddress, &QShortcut::activated, &window, [&ui] {
        // The address box lives on the first tab; going there is what a click on it does.
        ui.PageControl1->setCurrentWidget(ui.TabSheet1);
        ui.Edit1->setFocus(Qt::ShortcutFocusReason);
        ui.Edit1->selectAll();
    });

    // The menu item's own connection runs 退出程式's handler.
    auto* quit = new QShortcut(kQuit, &window);
    QObject::connect(quit, &QShortcut::activated, ui.N3, &QAction::trigger);

    QWidget::setTabOrder(ui.Edit1, ui.Button1);
    QWidget::setTabOrder(ui.Button1, ui.ListView1);
    QWidget::setTabOrder(ui.ListView1, ui.WebBrowser1);
}

} // namespace korvani
