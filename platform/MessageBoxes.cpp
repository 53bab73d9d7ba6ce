/*
 * Shows the program's message boxes and reduces each answer to a bool. The public calls build a
 * BoxRequest and pass it to show(), which counts the box as open, lets an installed hook answer
 * instead, opens nothing once quitting is requested, and otherwise blocks until the box closes.
 * The count and the allClosed signal let a hand-over queue hold addresses back meanwhile.
 */
#include "platform/MessageBoxes.h"

#include "common/Product.h"
#include "handover/HandOverQueue.h"
#include "platform/QuitOnSignal.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QScopeGuard>

#include <algorithm>

namespace korvani {
namespace {

Q_LOGGING_CATEGORY(lcBoxes, "korvani.boxes", QtInfoMsg)

// The window a box belongs to: the active one, else the program's window on
// the screen, so that a box raised while another program has the focus still
// has an owner and goes with it.
QWidget* defaultOwner()
{
    if (QWidget* owner = QApplication::activeWindow())
        return owner;
    // Tried before the search below, so that a new box is owned by a modal one already open.
    if (QWidget* owner = QApplication::activeModalWidget())
        return owner;
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Takes the first visible plain window; dialogs and popups have another window type and are
    // skipped. With none, the box has no owner.
    const auto shown = std::find_if(windows.cbegin(), windows.cend(), [](const QWidget* window) {
        return window->isVisible() && window->windowType() == Qt::Window;
    });
    return shown != windows.cend() ? *shown : nullptr;
}

} // namespace

OpenBoxes& OpenBoxes::instance()
{
    static OpenBoxes boxes;
    return boxes;
}

MessageBoxes::Hook& MessageBoxes::current()
{
    // Empty until a HookGuard sets it, and an empty hook means real boxes.
    static Hook hook;
    return hook;
}

void MessageBoxes::showMessage(const QString& text)
{
    show(defaultOwner(), {BoxKind::Message, kApplicationTitle, text});
}

void MessageBoxes::showError(const QString& text)
{
    show(defaultOwner(), {BoxKind::Error, kApplicationTitle, text});
}

void MessageBoxes::showStyleError(const QString& text)
{
    show(nullptr, {BoxKind::StyleError, QString(), text});
}

bool MessageBoxes::askOkCancel(QWidget* owner, const QString& text, const QString& title)
{
    return show(owner, {BoxKind::Question, title, text});
}

bool MessageBoxes::askYesNo(QWidget* owner, const QString& text, const QString& title)
{
    return show(owner, {BoxKind::YesNo, title, text});
}

// Once quitting is requested, a question returns false, as if declined, while an informing box
// returns true.
bool MessageBoxes::show(QWidget* owner, const BoxRequest& request)
{
    OpenBoxes& open = OpenBoxes::instance();
    ++open.m_count;
    // Runs on every way out, the hook's included, and after the box is destroyed, as it is
    // declared earlier. With two boxes nested, closing the inner one takes the count from 2 to 1
    // silently; the outer one brings it to 0 and emits.
    const auto closed = qScopeGuard([&open] {
        if (--open.m_count == 0)
            Q_EMIT open.allClosed();
    });
    if (current())
        return current()(request);
    // The program is ending: a box now would hold it up with a loop of its
    // own, and nobody is there to answer it.
    if (QuitOnSignal::quitRequested())
        return !isQuestion(request.kind);

    QMessageBox box(owner);
    box.setWindowTitle(request.title);
    box.setText(request.text);
    // Keeps markup in a text, such as an error's, from being rendered as rich text.
    box.setTextFormat(Qt::PlainText);
    switch (request.kind) {
    case BoxKind::Message:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxKind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxKind::StyleError:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Close);
        break;
    case BoxKind::Question:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case BoxKind::YesNo:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        // Escape or closing the window counts as No, so only a deliberate Yes returns true.
        box.setEscapeButton(QMessageBox::No);
        break;
    }
    qCDebug(lcBoxes) << "box shown:" << request.text;
    const int answer = box.exec();
    // The last test covers informing boxes however they were closed; StyleError's Close button is
    // neither Ok nor Yes.
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes || !isQuestion(request.kind);
}

void holdWhileBoxesOpen(HandOverQueue& queue)
{
    // The queue asks for the current state through this callback, and the connection below tells
    // it when the last box has closed.
    queue.setBoxesOpen([] { return OpenBoxes::instance().count() > 0; });
    QObject::connect(&OpenBoxes::instance(), &OpenBoxes::allClosed, &queue, &HandOverQueue::boxesClosed);
}

} // namespace korvani
