#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;
class QToolButton;

namespace korvani {

class EpisodeLoad;

// A small strip over the bottom edge of a control that shows how far a load
// has come, in words and as a bar (one that only runs while the length is
// unknown), and offers to cancel it. It is no part of any layout, so showing
// it moves nothing.
class LoadIndicator : public QFrame {
    Q_OBJECT
public:
    explicit LoadIndicator(QWidget* over);

    // Shows `load`'s fetches, with a wait cursor over `busy` while one runs;
    // the cancel button (and Esc in `window`) cancels it.
    void follow(EpisodeLoad* load, QWidget* window, const QList<QWidget*>& busy);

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
    QProgressBar* m_bar;
    QToolButton* m_cancel;
};

} // namespace korvani
