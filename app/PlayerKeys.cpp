/*
 * Turns key presses anywhere in the application into playback actions and reports the result in
 * the note over the video. A filter on the application object sees events before their receivers
 * do: a press in one of the video's windows is mapped by actionFor, left alone if focusKeeps says
 * the receiving widget needs it, and otherwise run through act. The playback methods go to the
 * session's player and do nothing without an episode, so they can also be called directly. The
 * small window is the exception: it is a QAction with an application-wide shortcut, not a filtered
 * key.
 */
#include "app/PlayerKeys.h"

#include "app/OnScreenNote.h"
#include "app/VideoWindows.h"
#include "platform/ExceptionHandler.h"
#include "watch/SeriesPace.h"
#include "watch/WatchSession.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWebEngineView>

namespace korvani {
namespace {

const QString kSmallWindow = QStringLiteral("小窗播放");
const QKeySequence kSmallWindowKey(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
const QString kPlaying = QStringLiteral("播放");
const QString kPaused = QStringLiteral("暂停");
const QString kStopped = QStringLiteral("停止");
const QString kMuted = QStringLiteral("静音");
const QString kHeard = QStringLiteral("取消静音");

// A combo box is settled first, by whether it is editable, so a plain drop-down list does not
// count as text. The other types count even when read-only.
bool isTextField(const QWidget* widget)
{
    if (const auto* box = qobject_cast<const QComboBox*>(widget))
        return box->isEditable();
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

// Inside a web view, not the view itself: where the page gets the key first.
bool isInsidePage(const QWidget* widget)
{
    // Starts at the parent, so the view itself gives false. That difference lets a key the page
    // left unused be taken when it travels up to the view.
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (qobject_cast<const QWebEngineView*>(parent))
            return true;
    }
    return false;
}

} // namespace

PlayerKeys::PlayerKeys(QWidget* window, WatchSession* session, VideoWindows* videos, OnScreenNote* note)
    : QObject(window), m_window(window), m_session(session), m_videos(videos), m_note(note)
{
    m_smallWindow = new QAction(kSmallWindow, this);
    m_smallWindow->setObjectName(QStringLiteral("SmallWindow"));
    m_smallWindow->setShortcut(kSmallWindowKey);
    // Also in the small window and in full screen.
    m_smallWindow->setShortcutContext(Qt::ApplicationShortcut);
    // A shortcut fires only for an action that has been added to a widget, so the window has to
    // hold it.
    window->addAction(m_smallWindow);
    connect(m_smallWindow, &QAction::triggered, this, [this] { guarded([this] { m_videos->toggleSmallWindow(); }); });
    // Installed on the application rather than on the window, because the video can also be in
    // another top-level window.
    qApp->installEventFilter(this);
}

PlayerKeys::~PlayerKeys()
{
    // Taken off while the members still exist, so no event reaches a filter that is being
    // destroyed.
    qApp->removeEventFilter(this);
}

// Shift+Left gives SeekBackLong, while Ctrl+Left and Shift+K give None and go on to their
// receiver.
PlayerKeys::Action PlayerKeys::actionFor(int key, Qt::KeyboardModifiers modifiers)
{
    // Arrows on the number pad carry the keypad flag; with it masked out they match the plain and
    // Shift cases.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    const bool plain = held == Qt::NoModifier;
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_K:
        return plain ? Action::PlayOrPause : Action::None;
    case Qt::Key_F:
    case Qt::Key_F11:
        return plain ? Action::FullScreen : Action::None;
    case Qt::Key_M:
        return plain ? Action::Mute : Action::None;
    case Qt::Key_Left:
        return plain ? Action::SeekBack : held == Qt::ShiftModifier ? Action::SeekBackLong : Action::None;
    case Qt::Key_Right:
        return plain ? Action::SeekOn : held == Qt::ShiftModifier ? Action::SeekOnLong : Action::None;
    default:
        return Action::None;
    }
}

// No focus counts as kept, so nothing is taken then. A button keeps only Space: F or M on a
// focused button still acts on the video.
bool PlayerKeys::focusKeeps(const QWidget* focus, int key)
{
    return !focus || isTextField(focus) || (key == Qt::Key_Space && qobject_cast<const QAbstractButton*>(focus)) ||
           isInsidePage(focus);
}

// Null is ruled out first, because m_window turns null once its window is destroyed and would then
// match.
bool PlayerKeys::isVideoWindow(const QWidget* window) const
{
    return window && (window == m_window || window == m_videos->window());
}

bool PlayerKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    // Key events also reach objects that are not widgets, some of them (the
    // web view's Qt Quick items) half torn down: `watched` is only compared
    // with the focus widget and its parents, which are alive, before any use.
    const QWidget* widget = QApplication::focusWidget();
    // Ends at the receiver of this event if that is the focus widget or one of its ancestors,
    // otherwise at null. A press that a widget ignores comes by again for its parent and is judged
    // anew for that receiver.
    while (widget && widget != watched)
        widget = widget->parentWidget();
    if (!widget || !isVideoWindow(widget->window()))
        return false;
    // Only KeyPress and ShortcutOverride get this far, and both are QKeyEvent.
    const auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::ShortcutOverride) {
        // The page would take Ctrl+Z as its editor's undo; while the note
        // offers 撤销, the key is the note's (its shortcut then runs).
        return m_note->offersUndo() && key->matches(QKeySequence::Undo) && isInsidePage(widget);
    }
    const Action action = actionFor(key->key(), key->modifiers());
    if (action == Action::None || focusKeeps(widget, key->key()))
        return false;
    guarded([&] { act(action); });
    // True ends delivery, so the press is consumed even when the action had nothing to do, such as
    // Space with no episode.
    return true;
}

void PlayerKeys::act(Action action)
{
    switch (action) {
    case Action::None:
        break;
    case Action::PlayOrPause:
        playOrPause();
        break;
    case Action::FullScreen:
        m_videos->toggleFullScreen();
        break;
    case Action::SeekBack:
        seekBy(-kSeekMs);
        break;
    case Action::SeekOn:
        seekBy(kSeekMs);
        break;
    case Action::SeekBackLong:
        seekBy(-kLongSeekMs);
        break;
    case Action::SeekOnLong:
        seekBy(kLongSeekMs);
        break;
    case Action::Mute:
        toggleMute();
        break;
    }
}

void PlayerKeys::playOrPause()
{
    if (!m_session->player().hasEpisode())
        return;
    // Read before the toggle, because the note names the state being entered: a paused video gives
    // 播放.
    const bool paused = m_session->video().paused;
    m_session->player().playOrPause();
    m_note->note(paused ? kPlaying : kPaused);
}

void PlayerKeys::play()
{
    if (!m_session->player().hasEpisode())
        return;
    m_session->player().play();
    m_note->note(kPlaying);
}

void PlayerKeys::pause()
{
    if (!m_session->player().hasEpisode())
        return;
    m_session->player().pause();
    m_note->note(kPaused);
}

void PlayerKeys::stop()
{
    if (!m_session->player().hasEpisode())
        return;
    m_session->player().stop();
    m_note->note(kStopped);
}

void PlayerKeys::seekBy(qint64 offsetMs)
{
    PlayerState& player = m_session->player();
    if (!player.hasEpisode())
        return;
    // The target is worked out here only for the note; the player gets the bare offset. At 3000
    // ms, -5000 is clamped to 0. At 57000 of 60000 ms, +5000 gives 62000, past the end, so no note
    // is written. A negative duration skips that test.
    const qint64 to = std::max<qint64>(0, player.positionNow() + offsetMs);
    const qint64 duration = player.video().durationMs;
    player.seekBy(offsetMs);
    // Beyond the end the next episode plays, which says so itself.
    if (duration >= 0 && to > duration)
        return;
    const QString text = offsetMs < 0 ? QStringLiteral("快退 %1 秒") : QStringLiteral("快进 %1 秒");
    m_note->note(text.arg(std::abs(offsetMs) / 1000) + QStringLiteral("  ") + clockText(to));
}

void PlayerKeys::toggleMute()
{
    PlayerState& player = m_session->player();
    if (!player.hasEpisode())
        return;
    // The wanted state is the opposite of the player's present one, sent as a number: 1 mutes, 0
    // unmutes.
    const bool muted = !player.video().muted;
    player.command(VideoCommand::Mute, muted ? 1 : 0);
    m_note->note(muted ? kMuted : kHeard);
}

} // namespace korvani
