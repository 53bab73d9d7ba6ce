#include "app/RefusalBar.h"

#include "app/AccessibleRole.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace korvani {
namespace {

const QString kCloseText = QStringLiteral("关闭提示");

} // namespace

const QString RefusalBar::kAccessibleName = QStringLiteral("地址被拒绝");

RefusalBar::RefusalBar(QWidget* over) : QFrame(over), m_text(new QLabel(this)), m_close(new QToolButton(this))
{
    // An alert, which screen readers speak when it appears.
    reportAccessibleRole<RefusalBar, QAccessible::AlertMessage>();
    setObjectName(QStringLiteral("RefusalBar"));
    setAccessibleName(kAccessibleName);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // Never takes the focus from what the user is doing; the close button
    // is reached with Tab like any other.
    setFocusPolicy(Qt::NoFocus);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_close->setToolTip(kCloseText);
    m_close->setAccessibleName(kCloseText);
    m_close->setAutoRaise(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 0, 2);
    row->setSpacing(2);
    row->addWidget(m_text, 1);
    row->addWidget(m_close, 0, Qt::AlignTop);
    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);
    over->installEventFilter(this);
    hide();
}

void RefusalBar::showRefusal(const QString& reason)
{
    const bool news = isHidden() || reason != m_reason;
    m_reason = reason;
    m_text->setText(QString(reason).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    setToolTip(reason);
    setAccessibleDescription(reason);
    place();
    show();
    raise();
    // A flood of the same refusal is said once.
    if (news)
        announceAlert(this);
}

bool RefusalBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

void RefusalBar::place()
{
    // As tall as the wrapped reason, at most half the control.
    const QWidget* over = parentWidget();
    const int height = std::min(layout()->totalHeightForWidth(over->width()), std::max(over->height() / 2, 24));
    setGeometry(0, 0, over->width(), height);
}

} // namespace korvani
