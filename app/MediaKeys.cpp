/*
 * Binds keyboard shortcuts on a window to the session and the player keys. Each key becomes a
 * QShortcut owned by the window, and its activation runs a small closure through guarded().
 */
#include "app/MediaKeys.h"

#include "app/PlayerKeys.h"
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
    // The window is the shortcut's parent and deletes it. No member is given here, so the
    // activated signal is the only way to the action.
    auto* shortcut = new QShortcut(keys, &window, nullptr, nullptr, context);
    QObject::connect(shortcut, &QShortcut::activated, &window, [action = std::move(action)] { guarded(action); });
}

} // namespace

void installMediaKeys(QWidget& window, WatchSession& session, PlayerKeys& player)
{
    // The closures keep these pointers after this call returns, so both objects must live as long
    // as the shortcuts can fire.
    WatchSession* s = &session;
    PlayerKeys* p = &player;
    // The selected row is read at each key press, not when the key is bound.
    const auto next = [s] { s->stepEpisode(1, s->selectedRow()); };
    const auto previous = [s] { s->stepEpisode(-1, s->selectedRow()); };
    // Also in full screen and in the small window.
    bindKey(window, kNextEpisode, Qt::ApplicationShortcut, next);
    bindKey(window, kPreviousEpisode, Qt::ApplicationShortcut, previous);

    // XF86AudioPlay is the one play key most keyboards send: it toggles.
    const std::pair<Qt::Key, std::function<void()>> mediaKeys[] = {
        {Qt::Key_MediaPlay, [p] { p->playOrPause(); }},
        {Qt::Key_MediaPause, [p] { p->pause(); }},
        {Qt::Key_MediaTogglePlayPause, [p] { p->playOrPause(); }},
        {Qt::Key_MediaStop, [p] { p->stop(); }},
        {Qt::Key_MediaNext, next},
        {Qt::Key_MediaPrevious, previous},
    };
    for (const auto& [key, action] : mediaKeys)
        bindKey(window, QKeySequence(key), Qt::ApplicationShortcut, action);
}

} // namespace korvani
