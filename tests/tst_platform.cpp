// The small layers under the window: the default exception handler and its
// box, the real question box, the style manager, the browser hand-over and
// the docking layout, and which renderer the web panes take.

#include "app/pages/PaneRendering.h"
#include "platform/ChineseTranslations.h"
#include "platform/ChromiumFeatures.h"
#include "platform/EdgeLayout.h"
#include "platform/ExceptionHandler.h"
#include "platform/MessageBoxes.h"
#include "platform/QuitOnSignal.h"
#include "platform/Shell.h"
#include "platform/StyleManager.h"
#include "support/WindowHarness.h"
#include "common/SystemError.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>

using namespace korvani;
using namespace korvani::test;

// Qt Test runs the private slots in the order they are declared, once per row where a slot has a
// partner ending in _data. Boxes are checked in two ways: a BoxRecorder in scope collects them as
// plain records, while tests without one let the real modal box open and answer it from a
// repeating timer that fires inside the box's own event loop. The slots share one application
// object, so changes to its style sheet outlast the slot that made them. Expected values are
// mostly exact, so a change of wording, geometry or flag order shows up here.
class TestPlatform : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exceptionMessage_data();
    void exceptionMessage();
    void guardedShowsFailureAndReturns();
    void realErrorBox();
    void realQuestionBox_data();
    void realQuestionBox();
    void realYesNoBox_data();
    void realYesNoBox();
    void styleIsApplied();
    void missingStyleIsReported();
    void signalHandlerKeepsErrno();
    void signalWhileAStartBoxIsOpenEndsTheProgram();
    void browserHandOver_data();
    void browserHandOver();
    void edgeLayoutDocksControls();
    void softwareOpenGLRenderer_data();
    void softwareOpenGLRenderer();
    void chromiumFeatureDisabled_data();
    void chromiumFeatureDisabled();
};

// The rows pin one rule: a full stop is added only when the last character sorts after '.', which
// is 0x2E. ')' (0x29) and '!' (0x21) sort before it and stay as they are, while letters and
// Chinese characters sort after it.
void TestPlatform::exceptionMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter last") << "Could not resolve host: www.videosite.example"
                                 << "Could not resolve host: www.videosite.example.";
    QTest::newRow("full stop last") << "Done." << "Done.";
    QTest::newRow("exclamation sorts before the stop") << "Oops!" << "Oops!";
    QTest::newRow("closing parenthesis sorts before") << "failed (42)" << "failed (42)";
    // The nearest case above the boundary: '/' is 0x2F, one past the full stop, so it gets one
    // too.
    QTest::newRow("slash sorts after") << "http://x/" << "http://x/.";
    QTest::newRow("Chinese last") << QStringLiteral("失败") << QStringLiteral("失败.");
    // With no last character to compare, the text must stay empty and not become a lone full stop.
    QTest::newRow("empty") << "" << "";
}

void TestPlatform::exceptionMessage()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // The qualified name is needed because this slot has the same name and would hide the free
    // function.
    QCOMPARE(korvani::exceptionMessage(text), shown);
}

void TestPlatform::guardedShowsFailureAndReturns()
{
    BoxRecorder boxes;
    bool after = false;
    guarded([] { throw SystemError(QStringLiteral("Empty reply from server")); });
    // An int carries no message, so this failure has to fall back to the fixed text checked below.
    guarded([] { throw 42; });
    // Reaching this call shows that neither throw escaped, and as it succeeds it must add no third
    // box.
    guarded([&] { after = true; });
    QVERIFY(after);
    // A failed QCOMPARE returns from the slot, so checking the count first keeps at(0) and at(1)
    // within the list.
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes.at(0).kind, BoxKind::Error);
    QCOMPARE(boxes.boxes.at(0).title, QStringLiteral("Korvani"));
    QCOMPARE(boxes.boxes.at(0).text, QStringLiteral("Empty reply from server."));
    QCOMPARE(boxes.boxes.at(1).text, QStringLiteral("Unknown failure."));
}

void TestPlatform::realErrorBox()
{
    // The one test of a real box: it is found and closed while it runs.
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*> buttons;
    QTimer closer;
    // The box blocks the call that shows it, so only a timer running in its nested loop can reach
    // it. Everything is copied out here because the box may be gone once the call returns. A tick
    // that comes before the box is up finds no modal widget and leaves the work to the next one.
    connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->buttons();
            // The click ends the box's loop and lets handleException return; it comes last, after
            // the properties are read.
            box->button(QMessageBox::Ok)->click();
        }
    });
    // Must be started before the blocking call below, since nothing after that call runs until the
    // box is closed.
    closer.start(50);
    handleException(SystemError(QStringLiteral("Could not resolve host: weblog.example")));
    closer.stop();
    QCOMPARE(title, QStringLiteral("Korvani"));
    QCOMPARE(text, QStringLiteral("Could not resolve host: weblog.example."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons.size(), 1);
}

void TestPlatform::realQuestionBox_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Enter takes the default, OK") << static_cast<int>(Qt::Key_Return) << true;
    QTest::newRow("Esc cancels") << static_cast<int>(Qt::Key_Escape) << false;
}

void TestPlatform::realQuestionBox()
{
    // The update prompt as the user meets it, answered from the keyboard, in
    // Chinese although the tests run in the C locale.
    QFETCH(int, key);
    QFETCH(bool, answer);
    // Installed before the box is made, because the standard buttons take their labels when they
    // are created; the label check at the end depends on it.
    QVERIFY(installChineseTranslations());
    QString title, text;
    QStringList labels;
    // Starts at a value the test does not expect. The box should have no icon, so starting at
    // NoIcon would let the check pass even if the lambda never saw a box.
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Stopping at the first box found makes sure the key is sent only once.
            answerer.stop();
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            defaultButton = box->standardButton(box->defaultButton());
            escapeButton = box->standardButton(box->escapeButton());
            labels = {box->button(QMessageBox::Ok)->text(), box->button(QMessageBox::Cancel)->text()};
            // The key goes to the box, not to a button, so the box's own default and escape
            // handling picks the answer.
            QTest::keyClick(box, static_cast<Qt::Key>(key));
        }
    });
    answerer.start(50);
    QCOMPARE(MessageBoxes::askOkCancel(nullptr, QStringLiteral("已经有新版本是否更新?"), QStringLiteral("更新提示")), answer);
    QCOMPARE(title, QStringLiteral("更新提示"));
    QCOMPARE(text, QStringLiteral("已经有新版本是否更新?"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(defaultButton, QMessageBox::Ok);
    QCOMPARE(escapeButton, QMessageBox::Cancel);
    QCOMPARE(labels, QStringList({QStringLiteral("确定"), QStringLiteral("取消")}));
}

// Unlike the OK/Cancel box, Enter must refuse here: the default and the escape button are both No,
// so a key pressed by habit confirms nothing.
void TestPlatform::realYesNoBox_data()
{
    QTest::addColumn<int>("key"); // 0: a click on Yes
    QTest::addColumn<bool>("answer");
    QTest::newRow("Enter takes the default, No") << static_cast<int>(Qt::Key_Return) << false;
    QTest::newRow("Esc is No") << static_cast<int>(Qt::Key_Escape) << false;
    QTest::newRow("Yes") << 0 << true;
}

void TestPlatform::realYesNoBox()
{
    // Asked before something that cannot be undone: only Yes does it.
    QFETCH(int, key);
    QFETCH(bool, answer);
    QVERIFY(installChineseTranslations());
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            answerer.stop();
            buttons = box->standardButtons();
            defaultButton = box->standardButton(box->defaultButton());
            escapeButton = box->standardButton(box->escapeButton());
            // Yes is neither the default nor the escape button, so neither key of the other rows
            // reaches it and it has to be clicked.
            if (key == 0)
                box->button(QMessageBox::Yes)->click();
            else
                QTest::keyClick(box, static_cast<Qt::Key>(key));
        }
    });
    answerer.start(50);
    QCOMPARE(MessageBoxes::askYesNo(nullptr, QStringLiteral("question"), QStringLiteral("title")), answer);
    QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(defaultButton, QMessageBox::No);
    QCOMPARE(escapeButton, QMessageBox::No);
}

void TestPlatform::styleIsApplied()
{
    BoxRecorder boxes;
    QVERIFY(trySetStyle(QStringLiteral("Auric")));
    // A selector from the sheet shows that its content was loaded, not merely that the name was
    // accepted.
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("QTabBar::tab")));
    QVERIFY(boxes.boxes.isEmpty());
    // The sheet belongs to the whole application; left in place it would style the widgets of
    // later slots.
    qApp->setStyleSheet(QString());
}

void TestPlatform::missingStyleIsReported()
{
    BoxRecorder boxes;
    // The baseline for the last check: a failed switch must leave the current sheet untouched
    // instead of clearing it.
    const QString before = qApp->styleSheet();
    QVERIFY(!trySetStyle(QStringLiteral("Nowhere")));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().kind, BoxKind::StyleError);
    QCOMPARE(boxes.boxes.first().text, QStringLiteral("Style 'Nowhere' not found"));
    QCOMPARE(qApp->styleSheet(), before);
}

void TestPlatform::signalHandlerKeepsErrno()
{
    // The handler interrupts whatever the program was doing, which may read
    // errno next. A burst of signals that nobody picks up fills the handler's
    // socket, so its own write fails too and would leave an error there.
    QuitOnSignal quitOnSignal;
    // No event loop runs between the signals, so nothing drains the socket. The QuitOnSignal above
    // must exist first, as SIGTERM would otherwise end the test program.
    for (int i = 0; i < 5000; ++i) {
        // Set afresh in each round to a value a failed socket write would not give, so any change
        // must come from the handler. raise() returns only after the handler has run in this
        // thread.
        errno = EILSEQ;
        QCOMPARE(::raise(SIGTERM), 0);
        QCOMPARE(errno, EILSEQ);
    }
}

void TestPlatform::signalWhileAStartBoxIsOpenEndsTheProgram()
{
    // A box shown before the main loop (the style's, at start) runs a loop of
    // its own; a signal then ends that loop, and the request to quit must
    // outlive it: no later box, and the main loop never starts.
    QuitOnSignal quitOnSignal;
    int boxes = 0;
    // A QPointer turns null when its box is destroyed, so a later box allocated at the same
    // address still counts as new.
    QPointer<QMessageBox> seen;
    QTimer signaller;
    connect(&signaller, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer ticks many times while one box is open; skipping the one already seen makes
        // the counter count boxes, not ticks.
        if (!box || box == seen)
            return;
        seen = box;
        // Only the first box is met with a signal. Any further box is simply closed, so a
        // regression shows as a count of 2 and not as a test that hangs.
        if (++boxes == 1)
            ::raise(SIGTERM);
        else
            box->close();
    });
    signaller.start(20);
    // No recorder is in scope, so a real box opens, and nothing but the signal ends it.
    QVERIFY(!trySetStyle(QStringLiteral("Nowhere")));
    QCOMPARE(boxes, 1);
    QVERIFY(QuitOnSignal::quitRequested());
    // The timer is still running, so a box opened here would be noticed and counted; the count
    // must stay at 1.
    MessageBoxes::showError(QStringLiteral("a later failure"));
    QCOMPARE(boxes, 1);

    // Were the main loop to run, this would end it with 1.
    QTimer loopRan;
    loopRan.setSingleShot(true);
    connect(&loopRan, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    // A zero timer fires on the first pass of an event loop, so exec() could not run one and still
    // return 0 by chance.
    loopRan.start(0);
    QCOMPARE(QuitOnSignal::exec(), 0);
}

// Only http and https pass, whatever the case of the scheme. Text without a scheme, such as
// "--help", is refused too, since a command-line opener could take it for an option.
void TestPlatform::browserHandOver_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("http") << "http://www.trelvane.example/" << true;
    QTest::newRow("https") << "https://www.trelvane.example/download.html" << true;
    QTest::newRow("upper-case scheme") << "HTTP://www.trelvane.example/" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("command-like text") << "--help" << false;
    QTest::newRow("other scheme") << "smb://host/share" << false;
    QTest::newRow("empty") << "" << false;
}

void TestPlatform::browserHandOver()
{
    QFETCH(QString, address);
    QFETCH(bool, handedOver);
    QList<QUrl> opened;
    BrowserOpenerGuard opener([&](const QUrl& url) { opened.append(url); });
    QCOMPARE(openInBrowser(address), handedOver);
    // The return value alone would not show that a refused address stayed away from the opener, so
    // the calls are counted as well: one when accepted, none when refused.
    QCOMPARE(opened.size(), handedOver ? 1 : 0);
    if (handedOver)
        QCOMPARE(opened.first(), QUrl(address));
}

void TestPlatform::edgeLayoutDocksControls()
{
    QWidget container;
    container.resize(400, 300);
    auto* first = new QWidget(&container);
    first->setFixedHeight(21);
    first->setProperty("align", QStringLiteral("top"));
    auto* bottom = new QWidget(&container);
    bottom->setFixedHeight(77);
    bottom->setProperty("align", QStringLiteral("bottom"));
    auto* free = new QWidget(&container);
    // Has no "align" property, so the layout must leave it exactly where it is put here.
    free->setGeometry(10, 10, 5, 5);
    // Called after the properties are set, as it works from the children and alignments present at
    // that moment.
    EdgeLayout::applyAlignments(&container);
    container.show();
    // Layout work happens as events are processed after show(), hence the retrying comparison;
    // once it holds, the rest can be compared directly. The bottom bar starts at 300 - 77 = 223.
    QTRY_COMPARE(first->geometry(), QRect(0, 0, 400, 21));
    QCOMPARE(bottom->geometry(), QRect(0, 223, 400, 77));
    QCOMPARE(free->geometry(), QRect(10, 10, 5, 5));

    // A bar inserted in front takes the top edge; the client fills the rest.
    auto* arriving = new QWidget(&container);
    arriving->setFixedHeight(25);
    // Bars on the same edge stack in layout order, so index 0 puts this one outermost and pushes
    // the first bar down to y = 25.
    EdgeLayout::of(&container)->insertWidget(0, arriving, EdgeLayout::Edge::Top);
    auto* client = new QWidget(&container);
    EdgeLayout::of(&container)->addWidget(client, EdgeLayout::Edge::Client);
    // Children added to a parent that is already visible stay hidden until they are shown
    // themselves.
    arriving->show();
    client->show();
    QTRY_COMPARE(arriving->geometry(), QRect(0, 0, 400, 25));
    QCOMPARE(first->geometry(), QRect(0, 25, 400, 21));
    // The client starts below both top bars, 25 + 21 = 46, and keeps 300 - 46 - 77 = 177 in
    // height.
    QCOMPARE(client->geometry(), QRect(0, 46, 400, 177));

    // When it leaves, the other bar moves back up.
    arriving->setParent(nullptr);
    // Without a parent nothing else owns the bar, so it is deleted by hand; the other children go
    // with the container.
    delete arriving;
    QTRY_COMPARE(first->geometry(), QRect(0, 0, 400, 21));
    // With only the 21-pixel bar above it, the client grows to 300 - 21 - 77 = 202.
    QCOMPARE(client->geometry(), QRect(0, 21, 400, 202));
}

void TestPlatform::softwareOpenGLRenderer_data()
{
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::newRow("softpipe") << QByteArray("softpipe") << true;
    QTest::newRow("swrast") << QByteArray("Software Rasterizer") << true;
    QTest::newRow("OpenSWR") << QByteArray("SWR (LLVM 6.0, 256 bits)") << true;
    QTest::newRow("Intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    // A GPU driver built with LLVM names it too.
    QTest::newRow("radeonsi") << QByteArray("AMD Radeon RX 580 Series (radeonsi, polaris10, LLVM 15.0.6, DRM 3.49)")
                              << false;
    QTest::newRow("VMware") << QByteArray("SVGA3D; build: RELEASE;  LLVM;") << false;
    // The name has to match as a whole word; a plain substring search would accept this row.
    QTest::newRow("llvmpipe inside a word") << QByteArray("llvmpipes") << false;
    QTest::newRow("none") << QByteArray() << false;
}

void TestPlatform::softwareOpenGLRenderer()
{
    QFETCH(QByteArray, renderer);
    QFETCH(bool, software);
    QCOMPARE(isSoftwareOpenGLRenderer(renderer), software);
}

void TestPlatform::chromiumFeatureDisabled_data()
{
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("none set") << QByteArray() << QByteArray("--disable-features=HardwareMediaKeyHandling");
    QTest::newRow("the user's flags stay")
        << QByteArray("--disable-gpu --log-level=3")
        << QByteArray("--disable-gpu --log-level=3 --disable-features=HardwareMediaKeyHandling");
    QTest::newRow("joins the user's list, which Chromium would otherwise lose")
        << QByteArray("--disable-gpu --disable-features=Foo,Bar")
        << QByteArray("--disable-gpu --disable-features=Foo,Bar,HardwareMediaKeyHandling");
    // Only the last list is extended; the earlier one stays as written, although it has no effect.
    QTest::newRow("repeated lists: the last, the one Chromium reads")
        << QByteArray("--disable-features=A --disable-features=B")
        << QByteArray("--disable-features=A --disable-features=B,HardwareMediaKeyHandling");
    // The name follows the equals sign directly, with no leading comma.
    QTest::newRow("an empty list") << QByteArray("--disable-features=")
                                   << QByteArray("--disable-features=HardwareMediaKeyHandling");
    // A name already listed leaves the flags unchanged, wherever it stands in the list.
    QTest::newRow("already there") << QByteArray("--disable-features=HardwareMediaKeyHandling,X")
                                   << QByteArray("--disable-features=HardwareMediaKeyHandling,X");
    // Entries are compared whole, between commas; a prefix match would take this one for the
    // feature and leave it enabled.
    QTest::newRow("a longer name is another feature")
        << QByteArray("--disable-features=HardwareMediaKeyHandlingX")
        << QByteArray("--disable-features=HardwareMediaKeyHandlingX,HardwareMediaKeyHandling");
}

void TestPlatform::chromiumFeatureDisabled()
{
    QFETCH(QByteArray, flags);
    QFETCH(QByteArray, result);
    QCOMPARE(withFeatureDisabled(flags, "HardwareMediaKeyHandling"), result);
}

// Creates the QApplication that the widgets and boxes need, then runs the slots. The moc output is
// included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
