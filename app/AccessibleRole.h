#pragma once
// How a widget class of the program reaches assistive technology: as the
// role it plays rather than the one Qt would guess from its base class, and,
// for an alert, announced when it appears (screen readers speak it).

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace korvani {

// Every `Widget` is reported with `role`; installed once, whoever asks first.
template <class Widget, QAccessible::Role role>
void reportAccessibleRole()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (auto* widget = qobject_cast<Widget*>(object))
                return new QAccessibleWidget(widget, role);
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

// Tells assistive technology that `alert` (reported as an AlertMessage) has
// appeared or says something new.
inline void announceAlert(QWidget* alert)
{
    QAccessibleEvent event(alert, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace korvani
