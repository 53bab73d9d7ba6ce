#pragma once
// Where the window's own widgets over the video (the up-next card, the note)
// go: over the player pane as its siblings, or in the window that shows the
// video instead (full screen, the small window), and how large their text is
// there: read from across a room in full screen, scaled to a small window.
// Either way they stay clear of the video's bottom eighth, where players put
// their control bars.

#include <QApplication>
#include <QFontInfo>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace korvani {

class OverVideo {
public:
    explicit OverVideo(QWidget* pane) : m_pane(pane), m_over(pane) {}

    QWidget* pane() const { return m_pane; }
    // The widget the video fills: the pane or the window showing it.
    QWidget* over() const { return m_over ? m_over.data() : m_pane; }
    bool detached() const { return over() != m_pane; }

    // Moves `widget` over `window`'s video (nullptr: back over the pane).
    void moveTo(QWidget* widget, QWidget* window)
    {
        m_over = window ? window : m_pane;
        widget->setParent(window ? window : m_pane->parentWidget());
    }

    // The video's rectangle in the widget's parent's coordinates.
    QRect video() const { return detached() ? over()->rect() : m_pane->geometry(); }

    // The lowest a widget's bottom may be: above the bottom eighth, and never
    // lower than `controlsRow` above the pane's bottom.
    int lowestBottom(int controlsRow) const
    {
        const QRect rect = video();
        return rect.bottom() - std::max(controlsRow, rect.height() / 8);
    }

    // Text pixel size: `normal` over the pane, else at least 3% of the height.
    int textPixels(int normal) const
    {
        return detached() ? std::max(normal, qRound(video().height() * kDetachedTextShare)) : normal;
    }

    // Scales `widget`'s text (and its children's) to textPixels(): through
    // its style sheet, which the program's style sheet would override otherwise.
    void scaleText(QWidget* widget) const
    {
        const int normal = QFontInfo(QApplication::font(widget)).pixelSize();
        widget->setStyleSheet(detached() ? QStringLiteral("* { font-size: %1px; }").arg(textPixels(normal)) : QString());
    }

    static constexpr double kDetachedTextShare = 0.03;

private:
    QWidget* m_pane;
    QPointer<QWidget> m_over;
};

} // namespace korvani
