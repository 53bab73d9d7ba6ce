/*
 * Shows the progress of a load in a strip along the bottom of another widget. follow() ties it to
 * the load: the start of a fetch calls begin(), progress calls setProgress(), and the end calls
 * end(). Cancelling only asks the load to stop; the strip goes when the load reports its fetch
 * ended. Its place is set by hand, at begin() and on each resize of the widget below.
 */
#include "app/LoadIndicator.h"

#include "watch/EpisodeLoad.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>

namespace korvani {
namespace {

const QString kLoadingText = QStringLiteral("正在读取 %1");
const QString kLoadingShareText = QStringLiteral("正在读取 %1（%2%）");
const QString kCancelText = QStringLiteral("取消");
const QString kCancelHint = QStringLiteral("取消读取（Esc）");
constexpr int kHeight = 22;
constexpr int kBarWidth = 120;

// The program speaks Chinese whatever the system's locale.
QString sizeText(qint64 bytes)
{
    // One decimal in units of 1024, so 1536 bytes give 1.5.
    return QLocale(QLocale::Chinese, QLocale::China).formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
}

} // namespace

LoadIndicator::LoadIndicator(QWidget* over)
    : QFrame(over), m_text(new QLabel(this)), m_bar(new QProgressBar(this)), m_cancel(new QToolButton(this))
{
    setObjectName(QStringLiteral("LoadIndicator"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    m_cancel->setText(kCancelText);
    m_cancel->setToolTip(kCancelHint);
    m_cancel->setAccessibleName(kCancelHint);
    m_cancel->setAutoRaise(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(6);
    // The whole text first, then the bar in what is left.
    m_text->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(kHeight / 2);
    m_bar->setMaximumWidth(kBarWidth);
    row->addWidget(m_text);
    row->addWidget(m_bar, 1);
    // The bar stops growing at kBarWidth; this takes the rest of the width and keeps the cancel
    // button at the right edge.
    row->addStretch();
    row->addWidget(m_cancel);
    connect(m_cancel, &QToolButton::clicked, this, &LoadIndicator::cancelRequested);
    over->installEventFilter(this);
    hide();
}

// Both handlers keep their own copy of the widget pointers, so those widgets must still exist
// whenever a fetch starts or ends.
void LoadIndicator::follow(EpisodeLoad* load, QWidget* window, const QList<QWidget*>& busy)
{
    connect(load, &EpisodeLoad::fetchStarted, this, [this, busy] {
        for (QWidget* widget : busy)
            widget->setCursor(Qt::BusyCursor);
        begin();
    });
    connect(load, &EpisodeLoad::progress, this, &LoadIndicator::setProgress);
    connect(load, &EpisodeLoad::fetchEnded, this, [this, busy] {
        end();
        for (QWidget* widget : busy)
            widget->unsetCursor();
    });
    connect(this, &LoadIndicator::cancelRequested, load, &EpisodeLoad::cancel);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setObjectName(QStringLiteral("CancelLoadShortcut"));
    connect(escape, &QShortcut::activated, load, &EpisodeLoad::cancel);
}

QString LoadIndicator::progressText(qint64 received, qint64 total)
{
    if (total > 0) {
        // Rounded down, so 1999 of 2000 bytes is still 99%, and capped at 100 in case more arrives
        // than was announced. A total of 0 or less never reaches the division.
        const qint64 share = std::min<qint64>(100, received * 100 / total);
        return kLoadingShareText.arg(sizeText(received)).arg(share);
    }
    return kLoadingText.arg(sizeText(received));
}

void LoadIndicator::begin()
{
    // Clears the figures of the load before and starts with the length unknown.
    setProgress(0, -1);
    place();
    show();
    raise();
}

void LoadIndicator::setProgress(qint64 received, qint64 total)
{
    m_text->setText(progressText(received, total));
    // A bar of no range runs to and fro: the length is not known.
    constexpr int kSteps = 1000;
    // Thousandths instead of bytes, because the bar takes int values and a size may not fit one:
    // 1500 of 2000 bytes sets it to 750.
    m_bar->setRange(0, total > 0 ? kSteps : 0);
    if (total > 0)
        m_bar->setValue(int(std::min<qint64>(kSteps, received * kSteps / total)));
}

void LoadIndicator::end()
{
    hide();
}

bool LoadIndicator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

void LoadIndicator::place()
{
    const QWidget* over = parentWidget();
    // Over a widget 500 high the strip starts at 478; over one lower than the strip it starts at 0
    // instead of above the top edge.
    setGeometry(0, std::max(0, over->height() - kHeight), over->width(), kHeight);
}

} // namespace korvani
