// The window as the X server draws it, with its style sheet: states a user
// must be able to tell apart look different in the pixels on the screen.
// Run under xvfb-run (see tests/CMakeLists.txt).

#include "platform/StyleManager.h"
#include "support/WindowFixture.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace korvani;
using namespace korvani::test;

namespace {

int distance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// What the server shows of `widget`'s `area` (the widget's whole rect by default).
QImage onScreen(QWidget* widget, QRect area = {})
{
    if (area.isNull())
        area = widget->rect();
    const QPoint at = widget->mapToGlobal(area.topLeft());
    return widget->screen()->grabWindow(0, at.x(), at.y(), area.width(), area.height()).toImage();
}

// The colour of the text in `image`: of the pixels least like its corner
// (the ground), the one furthest from it.
QRgb inkOf(const QImage& image)
{
    const QRgb ground = image.pixel(1, 1);
    QRgb ink = ground;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (distance(image.pixel(x, y), ground) > distance(ink, ground))
                ink = image.pixel(x, y);
        }
    }
    return ink;
}

QString rgb(QRgb colour)
{
    return QStringLiteral("%1,%2,%3").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour));
}

} // namespace

class TestLookAndFeel : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void disabledMenuItemLooksDisabled();
    void focusedButtonShowsItsFocus();
};

void TestLookAndFeel::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs a real X server (xvfb-run)");
    QVERIFY(trySetStyle(QStringLiteral("Auric")));
}

void TestLookAndFeel::init()
{
    prepareSite();
    openWindow();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form));
}

void TestLookAndFeel::cleanup()
{
    closeWindow();
}

void TestLookAndFeel::disabledMenuItemLooksDisabled()
{
    // Opened over no row: 标记为已看 and 标记为未看 are disabled, 继续观看 is not.
    EpisodeMenu* menu = window().episodeMenu();
    menu->popupFor(m_form->mapToGlobal(QPoint(40, 120)), std::nullopt, false, false);
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QAction* disabled = menu->findChild<QAction*>(QStringLiteral("MarkUnwatched"));
    QAction* enabled = window().continueAction();
    QVERIFY(disabled && !disabled->isEnabled());
    QVERIFY(enabled->isEnabled());
    // Drawn once the server has it: the item's text is there.
    QRgb disabledInk = 0;
    QRgb enabledInk = 0;
    QTRY_VERIFY([&] {
        const QImage disabledItem = onScreen(menu, menu->actionGeometry(disabled));
        const QImage enabledItem = onScreen(menu, menu->actionGeometry(enabled));
        disabledInk = inkOf(disabledItem);
        enabledInk = inkOf(enabledItem);
        return distance(disabledInk, disabledItem.pixel(1, 1)) > 60 && distance(enabledInk, enabledItem.pixel(1, 1)) > 60;
    }());
    QVERIFY2(distance(disabledInk, enabledInk) > 120,
             qPrintable(QStringLiteral("disabled %1, enabled %2").arg(rgb(disabledInk), rgb(enabledInk))));
    menu->close();
}

void TestLookAndFeel::focusedButtonShowsItsFocus()
{
    QPushButton* button = ui().playButton;
    ui().episodeList->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ui().episodeList->hasFocus());
    // The frame: the button's left edge, half way down, as the server shows it.
    const QRect edge(0, button->height() / 2 - 2, 3, 4);
    const auto frameColours = [&] {
        const QImage image = onScreen(button, edge);
        QList<QRgb> colours;
        for (int x = 0; x < image.width(); ++x)
            colours << image.pixel(x, image.height() / 2);
        return colours;
    };
    QApplication::processEvents();
    const QList<QRgb> unfocused = frameColours();

    button->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(button->hasFocus());
    int changed = 0;
    QTRY_VERIFY([&] {
        const QList<QRgb> focused = frameColours();
        changed = 0;
        for (int x = 0; x < focused.size(); ++x)
            changed = std::max(changed, distance(focused.at(x), unfocused.at(x)));
        return changed > 120;
    }());
}

KORVANI_WINDOW_TEST_MAIN(TestLookAndFeel)
#include "tst_lookandfeel.moc"
