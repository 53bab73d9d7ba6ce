#include "app/RefusalBar.h"

#include "app/AccessibleRole.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace korvani {
namespace {

const QString kCloseText = QStringLiteral("关闭提示");

} // namespace

const QString RefusalBar::kAccessibleName = QStringLiteral("地址被拒绝");

RefusalBar::RefusalBar(QWidget* parent) : QFrame(parent), m_text(new QLabel(this)), m_close(new QToolButton(this))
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
    // As wide as the bar, however long a line: it wraps at its blanks, and
    // a line with none (an address) where it must.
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
    hide();
}

void RefusalBar::showRefusal(const QString& reason)
{
    const bool news = isHidden() || reason != m_reason;
    m_reason = reason;
    m_text->setText(QString(reason).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    setToolTip(reason);
    setAccessibleDescription(reason);
    show();
    // A flood of the same refusal is said once.
    if (news)
        announceAlert(this);
}

} // namespace korvani
