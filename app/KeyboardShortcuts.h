#pragma once

#include <functional>

class QWidget;
namespace Ui {
class MainWindow;
}

namespace korvani {

// The keys users of desktop players expect: Enter (or Return) on a row of the
// episode list plays it as a double-click does (`playSelectedRow`), Ctrl+L
// puts the focus in the address box with its text selected, Ctrl+Q quits
// like 退出程式. Enter in the address box stays without effect. Tab goes from
// the address box to the button, the list and the player.
void installKeyboardShortcuts(QWidget& window, Ui::MainWindow& ui, const std::function<void()>& playSelectedRow);

} // namespace korvani
