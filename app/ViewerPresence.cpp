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
    // Only what a person does: a press (as it reaches the window, then each
    // widget up from the one it is for, each telling the same), and a key
    // taken by a shortcut, which never arrives as a press. The receiver is
    // not asked anything: events also reach objects being made or torn down.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        m_session->userActed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korvani
