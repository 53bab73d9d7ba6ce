#include "app/FocusWithin.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QWidget>

namespace korvani {

void showFocusWithin(QWidget* frame)
{
    static const char* const kProperty = "focusWithin";
    frame->setProperty(kProperty, false);
    QObject::connect(qApp, &QApplication::focusChanged, frame, [frame](QWidget*, QWidget* now) {
        const bool within = now && (now == frame || frame->isAncestorOf(now));
        if (frame->property(kProperty).toBool() == within)
            return;
        frame->setProperty(kProperty, within);
        // A dynamic property is read by the style sheet only when polished again.
        frame->style()->unpolish(frame);
        frame->style()->polish(frame);
        frame->update();
    });
}

} // namespace korvani
