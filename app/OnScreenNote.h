#pragma once
// A short text over the video saying what a key did (暂停, 快进 5 秒, a pace
// mark with 撤销), gone after a moment. A widget of the window, in whichever
// window shows the video; announced to screen readers, never taking the
// focus. While it offers 撤销, Ctrl+Z presses it.

#include "app/OverVideo.h"

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <vector>

class QLabel;
class QPushButton;
class QShortcut;

namespace korvani {

class OnScreenNote : public QFrame {
    Q_OBJECT
public:
    static constexpr int kShownMs = 2000;
    static constexpr int kUndoMs = 10000; // a note with 撤销 stays as long as Ctrl+Z works
    static const QString kUndo;           // "撤销"

    // Over `pane`, a sibling of it; Ctrl+Z is a key of the pane's window and
    // of the windows the video moves to.
    explicit OnScreenNote(QWidget* pane);

    // Shows `text`, with 撤销 when `canUndo`; a new note replaces the one shown.
    void note(const QString& text, bool canUndo = false);
    // Over the window showing the video now; back over the pane with nullptr.
    void showOver(QWidget* window);

    bool offersUndo() const { return m_undoOffered; }
    QString text() const;

Q_SIGNALS:
    // 撤销 was pressed, or Ctrl+Z while it was offered.
    void undoRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void undo();
    void bindUndoKey(QWidget* window);
    void offerUndo(bool offered);

    OverVideo m_over;
    QLabel* m_text;
    QPushButton* m_undo;
    QTimer m_hide;
    bool m_undoOffered = false;
    std::vector<QPointer<QShortcut>> m_undoKeys; // one per window the video has been in
};

} // namespace korvani
