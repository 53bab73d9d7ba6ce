#pragma once
// Every message box of the program goes through here, so that a test can
// take the boxes over instead of blocking on them.

#include "platform/ScopedOverride.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace korvani {

class HandOverQueue;

enum class BoxKind {
    Message,   // simple box, one OK button
    Error,     // error icon, one OK button: the default exception handler
    Question,  // OK and Cancel, OK the default
    YesNo,     // Yes and No, No the default: before something that cannot be undone
    StyleError // error icon, one Close button: shown before any window exists
};

struct BoxRequest {
    BoxKind kind;
    QString title;
    QString text;
};

// Each box runs an event loop of its own; work that must not begin inside
// one (a hand-over from outside) waits for the last to close.
class OpenBoxes : public QObject {
    Q_OBJECT
public:
    static OpenBoxes& instance();
    int count() const { return m_count; }

Q_SIGNALS:
    void allClosed();

private:
    friend class MessageBoxes;
    int m_count = 0;
};

class MessageBoxes {
public:
    // Returns true when the box was answered with OK (Question) or Yes
    // (YesNo), and true for the boxes that only inform.
    using Hook = std::function<bool(const BoxRequest&)>;

    static void showMessage(const QString& text);
    static void showError(const QString& text);
    static void showStyleError(const QString& text);
    static bool askOkCancel(QWidget* owner, const QString& text, const QString& title);
    static bool askYesNo(QWidget* owner, const QString& text, const QString& title);
    static bool isQuestion(BoxKind kind) { return kind == BoxKind::Question || kind == BoxKind::YesNo; }

    // Answers every box in place of the real one while the guard lives.
    class HookGuard : public ScopedOverride<Hook> {
    public:
        explicit HookGuard(Hook hook) : ScopedOverride(current(), std::move(hook)) {}
    };

private:
    static Hook& current();
    static bool show(QWidget* owner, const BoxRequest& request);
};

// Addresses from outside wait while any box is open, and play once all have closed.
void holdWhileBoxesOpen(HandOverQueue& queue);

} // namespace korvani
