// The keys of the window: the list's keys move along its rows, Enter on a
// row plays it, Ctrl+Right/Left step, Ctrl+Shift+C continues watching,
// Ctrl+L goes to the address box, Ctrl+Q quits, Tab walks from the address
// box, and a keyboard's media keys do what the desktop's media controls do.

#include "support/Fixtures.h"
#include "support/WindowFixture.h"
#include "ui_MainWindow.h"
#include "watch/WatchSession.h"

#include <QAbstractItemView>
#include <QSignalSpy>

using namespace korvani;
using namespace korvani::test;

class TestKeyboard : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void listKeysMoveAlongTheRows_data();
    void listKeysMoveAlongTheRows();
    void enterOnRowPlaysIt_data();
    void enterOnRowPlaysIt();
    void ctrlRightAndLeftStepThroughEpisodes();
    void ctrlShiftCContinuesWatching_data();
    void ctrlShiftCContinuesWatching();
    void ctrlLSelectsAddressBox();
    void ctrlQQuitsLikeExitMenuItem();
    void tabWalksFromAddressBox();
    void mediaKeysDriveTheSession_data();
    void mediaKeysDriveTheSession();
};

void TestKeyboard::init()
{
    prepareSite();
    openWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form));
}

void TestKeyboard::cleanup()
{
    closeWindow();
}

void TestKeyboard::listKeysMoveAlongTheRows_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("row"); // -1: the last
    QTest::newRow("down") << QList<int>{Qt::Key_Down, Qt::Key_Down} << 2;
    QTest::newRow("up at the top") << QList<int>{Qt::Key_Up} << 0;
    QTest::newRow("end") << QList<int>{Qt::Key_End} << -1;
    QTest::newRow("home") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Home} << 0;
    QTest::newRow("down at the bottom") << QList<int>{Qt::Key_End, Qt::Key_Down} << -1;
    QTest::newRow("page down") << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown} << -1;
    QTest::newRow("left and right") << QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Left} << 1;
}

void TestKeyboard::listKeysMoveAlongTheRows()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, row);
    load(kSampleAlbum);
    QAbstractItemView* list = ui().episodeList;
    list->setFocus();
    for (int key : keys)
        QTest::keyClick(list, static_cast<Qt::Key>(key));
    QCOMPARE(selectedListRows(), QList<int>{row < 0 ? listRowCount() - 1 : row});
    QCOMPARE(list->currentIndex().row(), selectedListRows().first());
    QCOMPARE(QApplication::focusWidget(), list);
}

void TestKeyboard::enterOnRowPlaysIt_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << static_cast<int>(Qt::Key_Return);
    QTest::newRow("Enter (keypad)") << static_cast<int>(Qt::Key_Enter);
}

void TestKeyboard::enterOnRowPlaysIt()
{
    QFETCH(int, key);
    load(kSampleAlbum);
    QAbstractItemView* list = ui().episodeList;
    list->setFocus();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(selectedListRows(), QList<int>{4});
    // Moving along the rows plays nothing.
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: 第1集 喆的旅程"));

    QTest::keyClick(list, static_cast<Qt::Key>(key));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: 旅程二"));
    QTRY_VERIFY(!SharedServer()
                     .requestsFor(QStringLiteral("http://www.videosite.example/programs/view/"
                                                 "popplayer.action?iid_code=DeF456uvw&playTimePos=0"))
                     .isEmpty());
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestKeyboard::ctrlRightAndLeftStepThroughEpisodes()
{
    load(kSampleAlbum);
    const QStringList titles = listTitles();
    QVERIFY(titles.size() >= 2);
    const QString prefix = QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: ");
    QCOMPARE(m_form->windowTitle(), prefix + titles.at(0));
    // From anywhere but the address box, where they move by words.
    ui().episodeList->setFocus();
    QTest::keyClick(ui().episodeList, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(selectedListRows(), QList<int>{1});
    QCOMPARE(m_form->windowTitle(), prefix + titles.at(1));
    QTest::keyClick(ui().episodeList, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(selectedListRows(), QList<int>{0});
    QCOMPARE(m_form->windowTitle(), prefix + titles.at(0));
    // Nothing before the first row.
    QTest::keyClick(ui().episodeList, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(selectedListRows(), QList<int>{0});
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestKeyboard::ctrlShiftCContinuesWatching_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("from the address box") << QStringLiteral("Edit1");
    QTest::newRow("from the list") << QStringLiteral("ListView1");
}

void TestKeyboard::ctrlShiftCContinuesWatching()
{
    QFETCH(QString, focus);
    auto* widget = m_form->findChild<QWidget*>(focus);
    QVERIFY(widget);
    widget->setFocus();
    QSignalSpy continued(window().continueAction(), &QAction::triggered);
    QTest::keyClick(widget, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(continued.count(), 1);
}

void TestKeyboard::ctrlLSelectsAddressBox()
{
    ui().addressBox->setText(kSampleAlbum);
    // From another tab, with the focus elsewhere.
    ui().channelTabs->setCurrentIndex(ui().channelTabs->count() - 1);
    ui().channelTabs->setFocus();
    QTest::keyClick(m_form, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(ui().channelTabs->currentWidget(), ui().playerTab);
    QTRY_VERIFY(ui().addressBox->hasFocus());
    QCOMPARE(ui().addressBox->selectedText(), kSampleAlbum);
    // Selecting loads nothing.
    awaitSentinel();
    QVERIFY(SharedServer().requestsFor(kSampleAlbum).isEmpty());
}

void TestKeyboard::ctrlQQuitsLikeExitMenuItem()
{
    ui().episodeList->setFocus();
    QTest::keyClick(ui().episodeList, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!m_form->isVisible());
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestKeyboard::tabWalksFromAddressBox()
{
    // With rows in the list: Tab leaves it rather than walking its rows.
    load(kSampleAlbum);
    ui().addressBox->setFocus();
    QTRY_VERIFY(ui().addressBox->hasFocus());
    const QList<QWidget*> expected = {ui().playButton, ui().episodeList};
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    QVERIFY2(focused == ui().playerPane || ui().playerPane->isAncestorOf(focused),
             focused ? focused->metaObject()->className() : "nothing");
}

void TestKeyboard::mediaKeysDriveTheSession_data()
{
    // Pressed with a row selected (moved to, not played) while row 0 plays;
    // the focus in the list or in the player's page. The album lists its
    // three episodes twice: rows 3 to 5 are their kw rows.
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("inPlayer");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("playingRow");
    QTest::addColumn<QList<int>>("commands");
    QTest::newRow("Next: the episode after the selected row's, as Ctrl+Right")
        << int(Qt::Key_MediaNext) << false << 4 << 2 << QList<int>();
    QTest::newRow("Next after the last episode: nothing") << int(Qt::Key_MediaNext) << false << 5 << 0 << QList<int>();
    QTest::newRow("Previous: before the selected row, as Ctrl+Left")
        << int(Qt::Key_MediaPrevious) << false << 2 << 1 << QList<int>();
    QTest::newRow("Next, in the player") << int(Qt::Key_MediaNext) << true << 4 << 2 << QList<int>();
    QTest::newRow("Pause") << int(Qt::Key_MediaPause) << false << 2 << 0 << QList<int>{VideoCommand::Pause};
    QTest::newRow("Play, in the player") << int(Qt::Key_MediaPlay) << true << 2 << 0 << QList<int>{VideoCommand::Play};
    QTest::newRow("Stop: paused, at the start") << int(Qt::Key_MediaStop) << false << 2 << 0
                                                << QList<int>{VideoCommand::Pause, VideoCommand::Seek};
}

void TestKeyboard::mediaKeysDriveTheSession()
{
    QFETCH(int, key);
    QFETCH(bool, inPlayer);
    QFETCH(int, selected);
    QFETCH(int, playingRow);
    QFETCH(QList<int>, commands);
    load(kSampleAlbum);
    QAbstractItemView* list = ui().episodeList;
    list->setFocus();
    for (int row = 0; row < selected; ++row)
        QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(selectedListRows(), QList<int>{selected});
    QList<int> sent;
    connect(&window().session(), &WatchSession::videoCommanded, this,
            [&sent](const VideoCommand& command) { sent << command.kind; });

    QWidget* target = list;
    if (inPlayer) {
        target = ui().playerPane->focusProxy() ? ui().playerPane->focusProxy() : ui().playerPane;
        target->setFocus();
    }
    // Media keys type no text: sent as they are, not through an ASCII table.
    QTest::sendKeyEvent(QTest::Click, target, static_cast<Qt::Key>(key), QString(), Qt::NoModifier);
    QCOMPARE(window().session().playingRow(), std::optional<int>(playingRow));
    QCOMPARE(sent, commands);
    QVERIFY(m_boxes->boxes.isEmpty());
}

KORVANI_WINDOW_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
