/*
 * Shows a short text over the video and hides it again by a single-shot timer. note() sets the
 * text, the undo offer and the timer, then places and shows the frame. showOver() carries the
 * frame to another window, together with the event filter that keeps it in place. The button and
 * the Ctrl+Z shortcuts, one per window, share one offer flag, which offerUndo() changes.
 */
#include "app/OnScreenNote.h"

#include "app/AccessibleRole.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

namespace korvani {
namespace {

constexpr int kMargin = 16;
// Least height kept free at the video's bottom. An eighth of the video's height takes over from
// 384 pixels up.
constexpr int kControlsRow = 48;
const QKeySequence kUndoKey(Qt::CTRL | Qt::Key_Z);

} // namespace

const QString OnScreenNote::kUndo = QStringLiteral("撤销");

OnScreenNote::OnScreenNote(QWidget* pane)
    : QFrame(pane->parentWidget()), m_over(pane), m_text(new QLabel(this)), m_undo(new QPushButton(kUndo, this))
{
    reportAccessibleRole<OnScreenNote, QAccessible::AlertMessage>();
    setObjectName(QStringLiteral("OnScreenNote"));
    m_undo->setObjectName(QStringLiteral("NoteUndo"));
    m_undo->setAccessibleName(kUndo);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A click on 撤销 leaves the focus where it was.
    setFocusPolicy(Qt::NoFocus);
    m_undo->setFocusPolicy(Qt::NoFocus);
    m_text->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 6, 6);
    row->addWidget(m_text, 1);
    row->addWidget(m_undo);
    m_hide.setSingleShot(true);
    // The offer ends with the note, so Ctrl+Z goes back to whatever else in the window uses it.
    connect(&m_hide, &QTimer::timeout, this, [this] {
        offerUndo(false);
        hide();
    });
    connect(m_undo, &QPushButton::clicked, this, &OnScreenNote::undo);
    bindUndoKey(pane->window());
    pane->installEventFilter(this);
    hide();
}

void OnScreenNote::bindUndoKey(QWidget* window)
{
    // Enabled only while 撤销 is offered: the address box keeps its own undo
    // otherwise.
    auto* key = new QShortcut(kUndoKey, window, nullptr, nullptr, Qt::WindowShortcut);
    key->setEnabled(m_undoOffered);
    connect(key, &QShortcut::activated, this, &OnScreenNote::undo);
    m_undoKeys.push_back(key);
}

void OnScreenNote::offerUndo(bool offered)
{
    m_undoOffered = offered;
    // A shortcut dies with its window and leaves a null pointer here, which is skipped.
    for (QShortcut* key : m_undoKeys) {
        if (key)
            key->setEnabled(offered);
    }
}

QString OnScreenNote::text() const
{
    return m_text->text();
}

void OnScreenNote::note(const QString& text, bool canUndo)
{
    m_text->setText(text);
    setAccessibleName(text);
    m_undo->setVisible(canUndo);
    offerUndo(canUndo);
    // Starting a running timer restarts it, so a new note gets its full time whatever was left of
    // the last one.
    m_hide.start(canUndo ? kUndoMs : kShownMs);
    place();
    show();
    raise();
    announceAlert(this);
}

void OnScreenNote::showOver(QWidget* window)
{
    // Must come before moveTo(), which changes what over() returns; the old widget would otherwise
    // keep the filter.
    m_over.over()->removeEventFilter(this);
    // Read before the move, because setParent() hides the widget.
    const bool shown = isVisible();
    m_over.moveTo(this, window);
    m_over.over()->installEventFilter(this);
    if (window && std::none_of(m_undoKeys.begin(), m_undoKeys.end(),
                               [window](const QPointer<QShortcut>& key) { return key && key->parent() == window; }))
        bindUndoKey(window);
    if (shown) {
        place();
        show();
        raise();
    }
}

void OnScreenNote::undo()
{
    if (!m_undoOffered)
        return;
    // The offer is withdrawn and the note hidden before the signal, so a slot may show a new note
    // without it being hidden here.
    offerUndo(false);
    m_hide.stop();
    hide();
    Q_EMIT undoRequested();
}

void OnScreenNote::place()
{
    // Text size comes first, as the size hints below depend on it.
    m_over.scaleText(this);
    adjustSize();
    const QRect video = m_over.video();
    // Long text is cut to the video less both margins: 300 pixels of video leave at most 268. The
    // inner maximum keeps a tiny video from giving a negative width.
    const int width = std::min(sizeHint().width(), std::max(0, video.width() - 2 * kMargin));
    const int height = std::min(sizeHint().height(), std::max(0, m_over.lowestBottom(kControlsRow) - video.top()));
    resize(width, height);
    // Top centre: clear of the page's own corner texts and the control bar.
    move(video.left() + (video.width() - width) / 2, video.top() + kMargin);
}

bool OnScreenNote::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_over.over() && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible())
        place();
    return QFrame::eventFilter(watched, event);
}

} // namespace korvani
