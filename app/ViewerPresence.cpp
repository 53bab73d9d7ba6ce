#include "app/ViewerPresence.h"

#include "watch/WatchSession.h"

#include <QCoreApplication>
#include <QEvent>

namespace korvani {

ViewerPresence::ViewerPresence(WatchSession* session) : QObject(session), m_session(session)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool ViewerPresence::eventFilter(QObject* watched, QEvent* event)
{
    // Only what a person does: a press, as it reaches a widget (a key's
    // press travels up through its parents, each telling the same), and a
    // key taken by a shortcut, which never arrives as a press.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        if (watched->isWidgetType())
            m_session->userActed();
        break;
    case QEvent::Shortcut:
        m_session->userActed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korvani
