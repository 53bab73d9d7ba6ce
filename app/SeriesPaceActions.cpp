/*
 * Builds the menu entries and shortcuts for playback speed, intro and outro marks and the
 * still-watching question, and passes each choice to the session. The series settings stay in the
 * session: a chosen entry calls it, and its seriesChanged and nowPlayingChanged signals run
 * follow, which rereads the playing series and resets checks, texts and enabled states. The
 * still-watching entry is outside that loop: it takes its check once, at construction, and
 * afterwards only reports its own toggles.
 */
#include "app/SeriesPaceActions.h"

#include "platform/ExceptionHandler.h"
#include "watch/SeriesPace.h"
#include "watch/WatchSession.h"

#include <QActionGroup>
#include <QMenu>
#include <QWidget>

#include <cmath>

namespace korvani {
namespace {

const QString kSpeedMenu = QStringLiteral("播放速度");
const QString kIntroEnd = QStringLiteral("片头到此结束");
const QString kOutroStart = QStringLiteral("片尾从此开始");
const QString kClearMarks = QStringLiteral("清除片头片尾");
const QString kAskStillWatching = QStringLiteral("连续自动播放三集后询问是否还在看");

const QKeySequence kFaster(Qt::CTRL | Qt::Key_BracketRight);
const QKeySequence kSlower(Qt::CTRL | Qt::Key_BracketLeft);
const QKeySequence kNormalSpeed(Qt::CTRL | Qt::Key_Backslash);
const QKeySequence kMarkIntroEnd(Qt::CTRL | Qt::SHIFT | Qt::Key_I);
const QKeySequence kMarkOutroStart(Qt::CTRL | Qt::SHIFT | Qt::Key_E);

QAction* named(QAction* action, const QString& objectName)
{
    action->setObjectName(objectName);
    return action;
}

// "片头到此结束  (片头 1:30)": the place set shown with the action that sets it.
QString withPlace(const QString& text, const QString& what, qint64 ms)
{
    // Zero means no mark is set, and the text stays bare. The three values go in with one arg
    // call, so a percent sign in one of them is not taken for a placeholder.
    return ms > 0 ? QStringLiteral("%1（%2 %3）").arg(text, what, clockText(ms)) : text;
}

} // namespace

// Each entry goes in directly before `before`, so the order of the insert calls is the order in
// the menu. The session is held and captured as a plain pointer and must outlive this object.
SeriesPaceActions::SeriesPaceActions(QMenu* menu, QAction* before, QWidget* window, WatchSession* session)
    : QObject(menu), m_session(session), m_speedMenu(new QMenu(kSpeedMenu, menu)), m_speeds(new QActionGroup(this))
{
    WatchSession* s = session;
    const auto bind = [this](QAction* action, auto&& toSession) {
        // Bound to triggered, which setChecked does not emit, so follow can move the check marks
        // without writing a rate back to the session.
        connect(action, &QAction::triggered, this, [toSession] { guarded(toSession); });
    };

    m_askStillWatching = named(new QAction(kAskStillWatching, menu), QStringLiteral("AskStillWatching"));
    m_askStillWatching->setCheckable(true);
    // Set before toggled is connected, so taking over the session's value does not send it back.
    m_askStillWatching->setChecked(session->askStillWatching());
    connect(m_askStillWatching, &QAction::toggled, session, &WatchSession::setAskStillWatching);
    menu->insertAction(before, m_askStillWatching);

    m_speedMenu->setObjectName(QStringLiteral("PlaybackSpeed"));
    // One entry for each step from the minimum to the maximum rate. The object name uses whole
    // hundredths, so a rate of 1.25 would be named Speed125.
    for (double rate = kMinimumSeriesRate; rate <= kMaximumSeriesRate; rate += kSeriesRateStep) {
        QAction* speed = m_speedMenu->addAction(rateText(rate));
        speed->setObjectName(QStringLiteral("Speed%1").arg(qRound(rate * 100)));
        speed->setCheckable(true);
        speed->setData(rate);
        m_speeds->addAction(speed);
        // The rate is captured by value, since the loop variable moves on before anyone picks an
        // entry.
        bind(speed, [s, rate] { s->setSeriesRate(rate); });
    }
    m_speedMenu->addSeparator();
    const struct {
        const char* objectName;
        QString text;
        QKeySequence keys;
        int steps; // 0: the normal speed
    } keyed[] = {
        {"SpeedUp", QStringLiteral("加快"), kFaster, 1},
        {"SlowDown", QStringLiteral("减慢"), kSlower, -1},
        {"NormalSpeed", QStringLiteral("正常速度"), kNormalSpeed, 0},
    };
    for (const auto& key : keyed) {
        QAction* action = named(m_speedMenu->addAction(key.text), QString::fromLatin1(key.objectName));
        action->setShortcut(key.keys);
        // Copied out because the slots run long after the `keyed` array is gone.
        const int steps = key.steps;
        if (steps == 0)
            bind(action, [s] { s->setSeriesRate(SeriesSettings::kNormalRate); });
        else
            bind(action, [s, steps] { s->stepSeriesRate(steps); });
        // Also in full screen and in the small window.
        action->setShortcutContext(Qt::ApplicationShortcut);
        // Belonging to the window as well as the menu is what lets the key work while the menu is
        // closed.
        window->addAction(action);
        m_keyed.push_back(action);
    }
    menu->insertMenu(before, m_speedMenu);

    m_intro = named(new QAction(kIntroEnd, menu), QStringLiteral("MarkIntroEnd"));
    m_intro->setShortcut(kMarkIntroEnd);
    bind(m_intro, [s] { s->markIntroEnd(); });
    m_outro = named(new QAction(kOutroStart, menu), QStringLiteral("MarkOutroStart"));
    m_outro->setShortcut(kMarkOutroStart);
    bind(m_outro, [s] { s->markOutroStart(); });
    m_clearMarks = named(new QAction(kClearMarks, menu), QStringLiteral("ClearIntroOutro"));
    bind(m_clearMarks, [s] { s->clearIntroOutro(); });
    for (QAction* action : {m_intro, m_outro, m_clearMarks})
        menu->insertAction(before, action);
    // The clearing action has no key, so it is left out here.
    for (QAction* action : {m_intro, m_outro}) {
        action->setShortcutContext(Qt::ApplicationShortcut);
        window->addAction(action);
    }
    menu->insertSeparator(before);

    connect(session, &WatchSession::seriesChanged, this, &SeriesPaceActions::follow);
    connect(session, &WatchSession::nowPlayingChanged, this, &SeriesPaceActions::follow);
    // Needs all the actions above to exist; it gives them their first state without waiting for a
    // signal.
    follow();
}

void SeriesPaceActions::follow()
{
    // An empty code means nothing is playing. The entries handled here are then disabled, which
    // also switches off their shortcuts.
    const bool playing = !m_session->nowPlaying().code.isEmpty();
    const SeriesSettings series = m_session->seriesSettings();
    for (QAction* speed : m_speeds->actions()) {
        speed->setEnabled(playing);
        // The rates were built by repeated addition, so they are compared with a tolerance instead
        // of exactly. A series rate that lies between two steps leaves every speed unchecked.
        speed->setChecked(playing && std::abs(speed->data().toDouble() - series.rate) < 1e-6);
    }
    for (QAction* action : m_keyed)
        action->setEnabled(playing);
    // Set where the video is, once its length is known.
    const bool placeKnown = playing && m_session->video().durationMs > 0;
    // Both taken where the video is; a mark in the wrong half is refused
    // by the session, which says why.
    m_intro->setEnabled(placeKnown);
    m_outro->setEnabled(placeKnown);
    // Built from the bare text each time, so a new place replaces the old one instead of being
    // appended to it.
    m_intro->setText(withPlace(kIntroEnd, QStringLiteral("片头"), series.introEndMs));
    m_outro->setText(withPlace(kOutroStart, QStringLiteral("片尾"), series.outroStartMs));
    // One mark is enough. The video's length is not needed here, unlike for setting a mark.
    m_clearMarks->setEnabled(playing && (series.introEndMs > 0 || series.outroStartMs > 0));
}

} // namespace korvani
