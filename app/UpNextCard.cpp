/*
 * Shows the session's upNext as a card over the lower right of the video. Each upNextChanged runs
 * follow, which hides the card or fills, places and shows it; the buttons only call back into the
 * session. showOver moves the card to another window, and the event filter places it again when
 * the widget it lies over moves or changes size.
 */
#include "app/UpNextCard.h"

#include "app/AccessibleRole.h"
#include "platform/ExceptionHandler.h"
#include "watch/WatchSession.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace korvani {
namespace {

const QString kPlayNow = QStringLiteral("立即播放");
const QString kContinue = QStringLiteral("继续播放");
const QString kCancel = QStringLiteral("取消");
constexpr int kMargin = 16;     // from the pane's edges, clear of the site's own controls' row
constexpr int kControlsRow = 48;

} // namespace

const QString UpNextCard::kNextPrefix = QStringLiteral("下一集：");
const QString UpNextCard::kStillWatching = QStringLiteral("还在看吗？");

UpNextCard::UpNextCard(QWidget* pane, WatchSession* session)
    : QFrame(pane->parentWidget()),
      m_over(pane),
      m_session(session),
      m_text(new QLabel(this)),
      m_play(new QPushButton(this)),
      m_cancel(new QPushButton(kCancel, this))
{
    // An alert, which screen readers speak when it appears.
    reportAccessibleRole<UpNextCard, QAccessible::AlertMessage>();
    setObjectName(QStringLiteral("UpNextCard"));
    m_play->setObjectName(QStringLiteral("UpNextPlay"));
    m_cancel->setObjectName(QStringLiteral("UpNextCancel"));
    m_cancel->setAccessibleName(kCancel);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // Never takes the focus from the video; its buttons are reached with Tab.
    setFocusPolicy(Qt::NoFocus);
    m_text->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 6, 6);
    row->addWidget(m_text, 1);
    row->addWidget(m_play);
    row->addWidget(m_cancel);
    connect(m_play, &QPushButton::clicked, this, [this] { guarded([this] { m_session->playUpNextNow(); }); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { guarded([this] { m_session->cancelUpNext(); }); });
    connect(m_session, &WatchSession::upNextChanged, this, &UpNextCard::follow);
    pane->installEventFilter(this);
    hide();
}

void UpNextCard::follow()
{
    const WatchSession::UpNext& upNext = m_session->upNext();
    if (upNext.kind == WatchSession::UpNext::None) {
        hide();
        return;
    }
    const bool still = upNext.kind == WatchSession::UpNext::StillWatching;
    const QString text = still ? kStillWatching : kNextPrefix + upNext.title;
    // Worked out before setText and show change both inputs: a repeated signal with the same text
    // on a shown card is not announced again, while a card that was hidden is.
    const bool news = isHidden() || text != m_text->text();
    m_text->setText(text);
    m_text->setToolTip(still ? kNextPrefix + upNext.title : QString());
    setAccessibleName(text);
    m_play->setText(still ? kContinue : kPlayNow);
    m_play->setAccessibleName(m_play->text());
    place();
    show();
    raise();
    if (news)
        announceAlert(this);
}

void UpNextCard::showOver(QWidget* window)
{
    // The filter comes off while over() still names the old widget; after moveTo it goes onto the
    // new one, so the card follows the widget it now lies over.
    m_over.over()->removeEventFilter(this);
    // A child of the window showing the video; over the pane, its sibling.
    m_over.moveTo(this, window);
    m_over.over()->installEventFilter(this);
    follow();
}

void UpNextCard::place()
{
    m_over.scaleText(this);
    adjustSize();
    const QRect video = m_over.video();
    // Held to the video's width less both margins: a hint of 400 over a video 300 wide gives 300 -
    // 32 = 268. A video narrower than 32 gives 0, not a negative width.
    const int width = std::min(sizeHint().width(), std::max(0, video.width() - 2 * kMargin));
    resize(width, sizeHint().height());
    move(video.right() - kMargin - width, m_over.lowestBottom(kControlsRow) - height());
}

bool UpNextCard::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden card can wait, as follow places it before showing it.
    if (watched == m_over.over() && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible())
        place();
    return QFrame::eventFilter(watched, event);
}

} // namespace korvani
