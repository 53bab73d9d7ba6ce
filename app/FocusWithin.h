#pragma once
// A frame whose content takes the keyboard focus in a child of its own (a
// web view's render widget) shows the focus as its own: the style sheet's
// [focusWithin="true"] rule draws the ring around it.

class QWidget;

namespace korvani {

void showFocusWithin(QWidget* frame);

} // namespace korvani
