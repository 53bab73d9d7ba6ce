/*
 * Makes one shortcut per key, each a child of the window, and sends its press to a session method
 * through guarded(). The stepping actions are shared by the Ctrl+arrow keys and the media keys, so
 * both step alike.
 */
#include "app/MediaKeys.h"

#include "platform/ExceptionHandler.h"
#include "watch/WatchSession.h"

#include <QShortcut>
#include <QWidget>

#include <functional>
#include <utility>

namespace korvani {
namespace {

const QKeySequence kNextEpisode(Qt::CTRL | Qt::Key_Right);
const QKeySequence kPreviousEpisode(Qt::CTRL | Qt::Key_Left);

void bindKey(QWidget& window, const QKeySequence& keys, Qt::ShortcutContext context, std::function<void()> action)
{
    // A window shortcut works only while its own window is active, an application one in any of
    // the program's windows.
    auto* shortcut = new QShortcut(keys, &window, nullptr, nullptr, context);
    QObject::connect(shortcut, &QShortcut::activated, &window, [action = std::move(action)] { guarded(action); });
}

} // namespace

void installMediaKeys(QWidget& window, WatchSession& session)
{
    WatchSession* s = &session;
    // The selected row is read at the key press, not when the key is bound.
    const auto next = [s] { s->stepEpisode(1, s->selectedRow()); };
    const auto previous = [s] { s->stepEpisode(-1, s->selectedRow()); };
    bindKey(window, kNextEpisode, Qt::WindowShortcut, next);
    bindKey(window, kPreviousEpisode, Qt::WindowShortcut, previous);

    const std::pair<Qt::Key, std::function<void()>> mediaKeys[] = {
        {Qt::Key_MediaPlay, [s] { s->playVideo(); }},
        {Qt::Key_MediaPause, [s] { s->pauseVideo(); }},
        {Qt::Key_MediaTogglePlayPause, [s] { s->playOrPauseVideo(); }},
        {Qt::Key_MediaStop, [s] { s->stopVideo(); }},
        {Qt::Key_MediaNext, next},
        {Qt::Key_MediaPrevious, previous},
    };
    // Each action is copied into its connection, as the table ends with this function.
    for (const auto& [key, action] : mediaKeys)
        bindKey(window, QKeySequence(key), Qt::ApplicationShortcut, action);
}

} // namespace korvani
