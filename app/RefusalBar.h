#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

namespace korvani {

// A bar above the episode list and the player (in their layout) that says
// why an address from outside was refused, every line of it wrapped to the
// bar's width, until it is closed or a newer refusal replaces it. It holds
// nothing up: no box, no event loop, no focus taken.
// Assistive technology meets it as an alert, named, with the reason as its
// description, and is told when it appears or its reason changes.
class RefusalBar : public QFrame {
    Q_OBJECT
public:
    explicit RefusalBar(QWidget* parent = nullptr);

    void showRefusal(const QString& reason);
    const QString& reason() const { return m_reason; }

    static const QString kAccessibleName;

private:
    QString m_reason;
    QLabel* m_text;
    QToolButton* m_close;
};

} // namespace korvani
