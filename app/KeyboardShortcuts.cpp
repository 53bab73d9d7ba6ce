#include "app/KeyboardShortcuts.h"

#include "ui_MainWindow.h"

#include <QShortcut>

namespace korvani {
namespace {

const QKeySequence kFocusAddress(Qt::CTRL | Qt::Key_L);
const QKeySequence kQuit(Qt::CTRL | Qt::Key_Q);

} // namespace

void installKeyboardShortcuts(QWidget& window, Ui::MainWindow& ui, const std::function<void()>& playSelectedRow)
{
    // Bound to the list alone, so Enter anywhere else keeps its meaning.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* play = new QShortcut(QKeySequence(key), ui.episodeList, nullptr, nullptr, Qt::WidgetShortcut);
        QObject::connect(play, &QShortcut::activated, &window, playSelectedRow);
    }

    auto* focusAddress = new QShortcut(kFocusAddress, &window);
    QObject::connect(focusAddress, &QShortcut::activated, &window, [&ui] {
        // The address box lives on the first tab; going there is what a click on it does.
        ui.channelTabs->setCurrentWidget(ui.playerTab);
        ui.addressBox->setFocus(Qt::ShortcutFocusReason);
        ui.addressBox->selectAll();
    });

    // The menu item's own connection runs 退出程式's handler.
    auto* quit = new QShortcut(kQuit, &window);
    QObject::connect(quit, &QShortcut::activated, ui.quitAction, &QAction::trigger);

    QWidget::setTabOrder(ui.addressBox, ui.playButton);
    QWidget::setTabOrder(ui.playButton, ui.episodeList);
    QWidget::setTabOrder(ui.episodeList, ui.playerPane);
}

} // namespace korvani
