#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

namespace korvani {

// A small strip over the bottom edge of a control that shows how far a load
// has come and offers to cancel it. It is no part of any layout, so showing
// it moves nothing.
class LoadIndicator : public QFrame {
    Q_OBJECT
public:
    explicit LoadIndicator(QWidget* over);

    void begin();
    void setProgress(qint64 received, qint64 total);
    void end();

    // What the strip says for so many bytes of a body of `total` (-1: unknown).
    static QString progressText(qint64 received, qint64 total);

Q_SIGNALS:
    void cancelRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QLabel* m_text;
    QToolButton* m_cancel;
};

} // namespace korvani
