// The keys of the window: the list's keys move along its rows, Enter on a
// row plays it, Ctrl+Right/Left step, Ctrl+Shift+C continues watching,
// Ctrl+L goes to the address box, Ctrl+Q quits, Tab walks from the address
// box, a keyboard's media keys do what the desktop's media controls do, and
// the player's own keys act wherever the focus is not in a text field (Space:
// not on a button), the page's keys first going to the page.

#include "app/BrowserPane.h"
#include "app/OnScreenNote.h"
#include "app/VideoWindows.h"
#include "support/Fixtures.h"
#include "support/WindowFixture.h"
#include "ui_MainWindow.h"
#include "watch/WatchSession.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace korvani;
using namespace korvani::test;

// The tests send keys to widgets of a real window and read back what followed: the selected row,
// the title, requests at the test server or the commands the session emitted. Tests of the player
// collect those commands from WatchSession::videoCommanded in a local list, connected after the
// album has loaded. A key in the web page is answered asynchronously, so positive results are
// polled for. To show that nothing happened, a script is run in the page after the key and its
// answer awaited first. Much rests on the focus, so init waits until the window is active.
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
    void playerKeysWhereTheFocusLetsThem_data();
    void playerKeysWhereTheFocusLetsThem();
    void aKeyThePageUsesStaysThePages_data();
    void aKeyThePageUsesStaysThePages();
    void fullScreenKeysAndTheFocusAfter();
    void seriesNoteOffersUndoForTenSeconds_data();
    void seriesNoteOffersUndoForTenSeconds();
};

void TestKeyboard::init()
{
    prepareSite();
    openWindow();
    // QApplication::focusWidget() is null and hasFocus() false while the window is inactive, so no
    // test may start before this.
    QVERIFY(QTest::qWaitForWindowActive(m_form));
}

void TestKeyboard::cleanup()
{
    closeWindow();
}

void TestKeyboard::listKeysMoveAlongTheRows_data()
{
    QTest::addColumn<QList<int>>("keys");
    // The last row is not known here, as the album is loaded in the test itself, which replaces -1
    // by the row count less one.
    QTest::addColumn<int>("row"); // -1: the last
    QTest::newRow("down") << QList<int>{Qt::Key_Down, Qt::Key_Down} << 2;
    QTest::newRow("up at the top") << QList<int>{Qt::Key_Up} << 0;
    QTest::newRow("end") << QList<int>{Qt::Key_End} << -1;
    QTest::newRow("home") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Home} << 0;
    QTest::newRow("down at the bottom") << QList<int>{Qt::Key_End, Qt::Key_Down} << -1;
    // How far one press goes depends on the list's height; three of them reach the end, and going
    // too far stops at the last row.
    QTest::newRow("page down") << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown} << -1;
    // Down goes to row 1. Right and Left are seek keys of the player even with the focus in the
    // list, so the selection stays there.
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
    // Qt keeps the current row apart from the selection, and key movement starts from the current
    // one. Were they to differ, the next key would jump from an unexpected place.
    QCOMPARE(list->currentIndex().row(), selectedListRows().first());
    QCOMPARE(QApplication::focusWidget(), list);
}

void TestKeyboard::enterOnRowPlaysIt_data()
{
    QTest::addColumn<int>("key");
    // Qt gives the main key and the keypad's key different codes, so a handler for one does not
    // cover the other.
    QTest::newRow("Return") << static_cast<int>(Qt::Key_Return);
    QTest::newRow("Enter (keypad)") << static_cast<int>(Qt::Key_Enter);
}

void TestKeyboard::enterOnRowPlaysIt()
{
    QFETCH(int, key);
    load(kSampleAlbum);
    QAbstractItemView* list = ui().episodeList;
    list->setFocus();
    // Four steps from row 0 reach row 4, the second of the three kw rows, whose title is 旅程二.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(selectedListRows(), QList<int>{4});
    // Moving along the rows plays nothing.
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Korvani无广告简易播放器Ver1.1  正在播放: 第1集 喆的旅程"));

    QTest::keyClick(list, static_cast<Qt::Key>(key));
    // The title has changed by the time keyClick returns, while the request takes its time to
    // reach the server and is polled for.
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
    // Stops here if the list is too short, since at(1) below asserts on a missing element.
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
    // These are object names, looked up with findChild in the test.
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
    // Exactly one: two actions claiming the same shortcut would make it ambiguous, and Qt then
    // triggers neither.
    QCOMPARE(continued.count(), 1);
}

void TestKeyboard::ctrlLSelectsAddressBox()
{
    ui().addressBox->setText(kSampleAlbum);
    // From another tab, with the focus elsewhere.
    ui().channelTabs->setCurrentIndex(ui().channelTabs->count() - 1);
    ui().channelTabs->setFocus();
    QTest::keyClick(m_form, Qt::Key_L, Qt::ControlModifier);
    // The tab is switched within the key press, but the focus may arrive later, hence the polling
    // on the next check.
    QCOMPARE(ui().channelTabs->currentWidget(), ui().playerTab);
    QTRY_VERIFY(ui().addressBox->hasFocus());
    QCOMPARE(ui().addressBox->selectedText(), kSampleAlbum);
    // Selecting loads nothing.
    awaitSentinel();
    // Looked at after awaitSentinel because a request, had the key caused one, could still be
    // under way right after it.
    QVERIFY(SharedServer().requestsFor(kSampleAlbum).isEmpty());
}

void TestKeyboard::ctrlQQuitsLikeExitMenuItem()
{
    ui().episodeList->setFocus();
    QTest::keyClick(ui().episodeList, Qt::Key_Q, Qt::ControlModifier);
    // Read through m_form after the quit, so quitting has to hide the form at once without
    // deleting it on the spot. The empty box list shows that no question was asked.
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
        // The key goes to whatever has the focus now, so each step starts where the last one
        // ended, as it does for a user.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    // A web view hands its focus to an inner widget, so a descendant of the pane counts as well.
    // With no focus at all the check fails and reports "nothing".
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
    // The row that plays after the key; 0 means that the key left the playing episode alone.
    QTest::addColumn<int>("playingRow");
    QTest::addColumn<QList<int>>("commands");
    // Row 4 is the second episode's kw row. The next episode is the third, played from its title
    // row 2 and not from its second entry in row 5.
    QTest::newRow("Next: the episode after the selected row's, as Ctrl+Right")
        << int(Qt::Key_MediaNext) << false << 4 << 2 << QList<int>();
    QTest::newRow("Next after the last episode: nothing") << int(Qt::Key_MediaNext) << false << 5 << 0 << QList<int>();
    // Counted from the selected row 2 and not from the playing row 0, which has nothing before it:
    // the result is row 1.
    QTest::newRow("Previous: before the selected row, as Ctrl+Left")
        << int(Qt::Key_MediaPrevious) << false << 2 << 1 << QList<int>();
    QTest::newRow("Next, in the player") << int(Qt::Key_MediaNext) << true << 4 << 2 << QList<int>();
    QTest::newRow("Pause") << int(Qt::Key_MediaPause) << false << 2 << 0 << QList<int>{VideoCommand::Pause};
    QTest::newRow("Play, in the player") << int(Qt::Key_MediaPlay) << true << 2 << 0 << QList<int>{VideoCommand::Play};
    // Stop has no command of its own; the order is checked too, the pause before the seek.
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
    // Arrow keys move the selection without playing, which is how the selected and the playing row
    // come to differ.
    for (int row = 0; row < selected; ++row)
        QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(selectedListRows(), QList<int>{selected});
    QList<int> sent;
    connect(&window().session(), &WatchSession::videoCommanded, this,
            [&sent](const VideoCommand& command) { sent << command.kind; });

    QWidget* target = list;
    if (inPlayer) {
        // The view's focus proxy is the widget that takes its keys; the pane itself serves while
        // there is none.
        target = ui().playerPane->focusProxy() ? ui().playerPane->focusProxy() : ui().playerPane;
        target->setFocus();
    }
    // Media keys type no text: sent as they are, not through an ASCII table.
    QTest::sendKeyEvent(QTest::Click, target, static_cast<Qt::Key>(key), QString(), Qt::NoModifier);
    QCOMPARE(window().session().playingRow(), std::optional<int>(playingRow));
    // The commands have been emitted when the key event returns, with the focus in the player too,
    // so nothing is polled for.
    QCOMPARE(sent, commands);
    QVERIFY(m_boxes->boxes.isEmpty());
}

namespace {

// Stands in a row's commands column where a VideoCommand kind would be; the test looks for it in
// first place and then accepts either kind.
constexpr int kPlayOrPause = -1; // a Play or a Pause, whichever the video's state asks for

} // namespace

void TestKeyboard::playerKeysWhereTheFocusLetsThem_data()
{
    QTest::addColumn<QString>("focus"); // list, address box, hide button, page
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<QString>("note"); // how the note begins; empty: none shown
    // QtTest insists that a value's type matches its column, so the modifiers and keys are turned
    // from enums into int.
    const int plain = Qt::NoModifier;
    // The note is left empty in the play or pause rows although one appears: its wording depends
    // on which command was sent, and the test checks it there.
    QTest::newRow("Space in the list") << "list" << int(Qt::Key_Space) << plain << QList<int>{kPlayOrPause} << "";
    QTest::newRow("K in the list") << "list" << int(Qt::Key_K) << plain << QList<int>{kPlayOrPause} << "";
    QTest::newRow("Right: on 5 s") << "list" << int(Qt::Key_Right) << plain << QList<int>{VideoCommand::Seek}
                                   << QStringLiteral("快进 5 秒");
    QTest::newRow("Shift+Left: back 10 s") << "list" << int(Qt::Key_Left) << int(Qt::ShiftModifier)
                                           << QList<int>{VideoCommand::Seek} << QStringLiteral("快退 10 秒");
    QTest::newRow("M: mute") << "list" << int(Qt::Key_M) << plain << QList<int>{VideoCommand::Mute}
                             << QStringLiteral("静音");
    QTest::newRow("Space in the page") << "page" << int(Qt::Key_Space) << plain << QList<int>{kPlayOrPause} << "";
    QTest::newRow("Right in the page") << "page" << int(Qt::Key_Right) << plain << QList<int>{VideoCommand::Seek}
                                       << QStringLiteral("快进 5 秒");
    QTest::newRow("Space in the address box types") << "address box" << int(Qt::Key_Space) << plain << QList<int>()
                                                    << "";
    QTest::newRow("K in the address box types") << "address box" << int(Qt::Key_K) << plain << QList<int>() << "";
    // Space is the key that presses a focused button, so the player must not take it as well. K
    // means nothing to a button and still reaches the player, as the next row shows.
    QTest::newRow("Space on a button presses it") << "hide button" << int(Qt::Key_Space) << plain << QList<int>()
                                                  << "";
    QTest::newRow("K on a button") << "hide button" << int(Qt::Key_K) << plain << QList<int>{kPlayOrPause} << "";
    QTest::newRow("Ctrl+K is no player key") << "list" << int(Qt::Key_K) << int(Qt::ControlModifier) << QList<int>()
                                             << "";
}

void TestKeyboard::playerKeysWhereTheFocusLetsThem()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QList<int>, commands);
    QFETCH(QString, note);
    load(kSampleAlbum);
    QTRY_VERIFY(window().session().player().hasEpisode());
    QList<int> sent;
    connect(&window().session(), &WatchSession::videoCommanded, this,
            [&sent](const VideoCommand& command) { sent << command.kind; });
    QWidget* target = ui().episodeList;
    if (focus == QLatin1String("address box"))
        target = ui().addressBox;
    else if (focus == QLatin1String("hide button"))
        target = m_form->findChild<QAbstractButton*>(QStringLiteral("HideWatchedButton"));
    else if (focus == QLatin1String("page"))
        target = ui().playerPane->focusProxy();
    QVERIFY(target);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    const QString boxText = ui().addressBox->text();

    QTest::keyClick(target, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    // value(0) gives 0 for an empty list where first() would assert, so rows that expect no
    // command pass on to the last branch.
    if (commands.value(0) == kPlayOrPause) {
        // Polled because a key pressed in the page goes to the page first and comes back to the
        // player only if the page leaves it.
        QTRY_COMPARE(sent.size(), 1);
        QVERIFY(sent.first() == VideoCommand::Play || sent.first() == VideoCommand::Pause);
        QCOMPARE(m_form->findChild<OnScreenNote*>()->text(),
                 sent.first() == VideoCommand::Play ? QStringLiteral("播放") : QStringLiteral("暂停"));
    } else if (!commands.isEmpty()) {
        QTRY_COMPARE(sent, commands);
    } else {
        // The page's answer, had it left the key, comes before the answer to
        // a script sent after the key.
        runInPlayer(QStringLiteral("0"));
        QCoreApplication::processEvents();
        QCOMPARE(sent, commands);
    }
    auto* shown = m_form->findChild<OnScreenNote*>();
    QVERIFY(shown);
    // Note and command go together: a key that types, presses a button or is no player key must
    // not bring up a note.
    QCOMPARE(shown->isVisible(), !commands.isEmpty());
    if (!note.isEmpty())
        QVERIFY2(shown->text().startsWith(note), qPrintable(shown->text()));
    // Both address box rows type one character, so the text must have grown by exactly that. This
    // shows that the key arrived and was not merely swallowed.
    if (focus == QLatin1String("address box"))
        QCOMPARE(ui().addressBox->text().size(), boxText.size() + 1);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestKeyboard::aKeyThePageUsesStaysThePages_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("typed"); // what the page's field holds after it
    QTest::newRow("Space") << int(Qt::Key_Space) << QStringLiteral("a ");
    QTest::newRow("K") << int(Qt::Key_K) << QStringLiteral("ak");
    // Left moves the caret and changes no text, so for this row the proof lies in the missing seek
    // command.
    QTest::newRow("Left") << int(Qt::Key_Left) << QStringLiteral("a");
    QTest::newRow("F") << int(Qt::Key_F) << QStringLiteral("af");
}

void TestKeyboard::aKeyThePageUsesStaysThePages()
{
    // A field of the page's own has the focus: its keys are typing.
    QFETCH(int, key);
    QFETCH(QString, typed);
    const QString pageWithField = QStringLiteral("http://www.videosite.example/keys-field.html");
    CannedResponse field;
    field.body = "<html><body><input id='f' value='a' autofocus></body></html>";
    SharedServer().setPage(pageWithField, field);
    load(kSampleAlbum);
    QTRY_VERIFY(window().session().player().hasEpisode());
    BrowserPane* player = ui().playerPane;
    // The episode's own page first, so that nothing replaces the one with the field.
    QTRY_VERIFY(!player->page()->url().isEmpty() && !player->page()->isLoading());
    player->navigate(pageWithField);
    // Both parts are needed: the address can already be the new one while the document with the
    // field is still loading.
    QTRY_VERIFY(player->page()->url() == QUrl(pageWithField) && !player->page()->isLoading());
    QList<int> sent;
    connect(&window().session(), &WatchSession::videoCommanded, this,
            [&sent](const VideoCommand& command) { sent << command.kind; });
    player->focusProxy()->setFocus();
    QTRY_VERIFY(player->focusProxy()->hasFocus());
    // runJavaScript answers through a callback, so this runs the event loop until it has come, for
    // at most 5 s. The text returned on a timeout matches none of the expected values and so fails
    // the comparison.
    const auto value = [player] {
        QString result;
        bool done = false;
        player->page()->runJavaScript(QStringLiteral("document.getElementById('f').value"), [&](const QVariant& v) {
            result = v.toString();
            done = true;
        });
        return QTest::qWaitFor([&] { return done; }, 5000) ? result : QStringLiteral("(no answer)");
    };
    // The caret at the end of the field's text.
    player->page()->runJavaScript(QStringLiteral("const f = document.getElementById('f'); f.focus(); f.setSelectionRange(1, 1);"));
    // The caret now stands behind the one letter, so K gives "ak" and not "ka".
    QTRY_COMPARE(value(), QStringLiteral("a"));
    QTest::keyClick(player->focusProxy(), static_cast<Qt::Key>(key));
    // For Left the text is the same before and after, and polling would succeed at once without
    // proving anything.
    if (typed != QStringLiteral("a"))
        QTRY_COMPARE(value(), typed);
    // Had the page left the key, its answer would have come before the
    // answer to a script sent after it.
    runInPlayer(QStringLiteral("0"));
    QCoreApplication::processEvents();
    // Read once more after the page has settled, which also catches a character typed twice.
    QCOMPARE(value(), typed);
    QCOMPARE(sent, QList<int>());
    // A key typed in the field must not have opened a separate window for the video either.
    QVERIFY(!ui().playerPane->findChild<VideoWindows*>()->window());
}

void TestKeyboard::fullScreenKeysAndTheFocusAfter()
{
    load(kSampleAlbum);
    QTRY_VERIFY(window().session().player().hasEpisode());
    auto* videos = ui().playerPane->findChild<VideoWindows*>();
    QVERIFY(videos);
    auto* note = m_form->findChild<OnScreenNote*>();
    QVERIFY(note);
    QAbstractItemView* list = ui().episodeList;
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F11);
    QVERIFY(videos->fullScreenWindow());
    // The window exists as soon as the key returns, but the window system confirms its full-screen
    // state later.
    QTRY_VERIFY(videos->fullScreenWindow()->isFullScreen());
    // The keys below go to QApplication::focusWidget(), which lies in this window only once it is
    // active.
    QVERIFY(QTest::qWaitForWindowActive(videos->fullScreenWindow()));
    // The player's keys work there too, and the note shows there.
    QList<int> sent;
    connect(&window().session(), &WatchSession::videoCommanded, this,
            [&sent](const VideoCommand& command) { sent << command.kind; });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M);
    QTRY_COMPARE(sent, QList<int>{VideoCommand::Mute});
    QWidget* screen = videos->fullScreenWindow();
    // The same note object as before has moved into the full-screen window; the pointer taken at
    // the start stays in use.
    QCOMPARE(note->window(), screen);
    // Readable from a sofa, clear of the control bar's bottom eighth.
    QVERIFY(note->isVisible());
    // On a screen 1080 pixels high this asks for at least 27 pixels.
    QVERIFY2(note->findChild<QLabel*>()->fontInfo().pixelSize() >= 0.025 * screen->height(),
             qPrintable(QString::number(note->findChild<QLabel*>()->fontInfo().pixelSize())));
    // At a height of 1080 the lower edge must stay above 945.
    QVERIFY(note->geometry().bottom() < screen->height() * 7 / 8);
    QVERIFY(!note->hasFocus());
    // So do the pace keys and the episode keys.
    sent.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_BracketRight, Qt::ControlModifier);
    QTRY_COMPARE(sent, QList<int>{VideoCommand::Rate});
    // Taken before the step, since the check is that the playing row changes, whichever row that
    // turns out to be.
    const std::optional<int> playing = window().session().playingRow();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ControlModifier);
    QTRY_VERIFY(window().session().playingRow() != playing);
    // Changing the episode must not close the full-screen window on the way.
    QVERIFY(videos->fullScreenWindow());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!videos->fullScreenWindow());
    QCOMPARE(note->window(), m_form);
    // The focus back where it was, and no text selected on the way.
    QTRY_VERIFY(list->hasFocus());
    // The page, shown again in the pane, hands the focus on from its side;
    // that has happened by the answer to a script sent after it.
    runInPlayer(QStringLiteral("0"));
    QCoreApplication::processEvents();
    QVERIFY(list->hasFocus());
    // A line edit selects its text when Tab or a shortcut brings the focus in, so a selection here
    // would betray that the focus had passed through the address box.
    QVERIFY(!ui().addressBox->hasSelectedText());
}

void TestKeyboard::seriesNoteOffersUndoForTenSeconds_data()
{
    QTest::addColumn<bool>("canUndo");
    QTest::addColumn<bool>("byKey"); // Ctrl+Z, else a click on 撤销
    QTest::newRow("Ctrl+Z") << true << true;
    QTest::newRow("撤销") << true << false;
    // Uses the key because the undo button is hidden in this case and could not be clicked.
    QTest::newRow("nothing to undo: Ctrl+Z does nothing") << false << true;
}

void TestKeyboard::seriesNoteOffersUndoForTenSeconds()
{
    QFETCH(bool, canUndo);
    QFETCH(bool, byKey);
    auto* note = m_form->findChild<OnScreenNote*>();
    QVERIFY(note);
    QSignalSpy undone(note, &OnScreenNote::undoRequested);
    QAbstractItemView* list = ui().episodeList;
    list->setFocus();
    // Emitted directly on the session, without an album or an episode, so the test covers the way
    // from this signal to the note and back to undoRequested.
    Q_EMIT window().session().seriesNote(QStringLiteral("片头到此结束  1:02"), canUndo);
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("片头到此结束  1:02"));
    // Found whether shown or hidden, which is what lets the next check compare its visibility with
    // canUndo.
    auto* undo = note->findChild<QAbstractButton*>(QStringLiteral("NoteUndo"));
    QVERIFY(undo);
    QCOMPARE(undo->isVisible(), canUndo);
    // The note never takes the focus.
    QVERIFY(list->hasFocus());
    if (byKey)
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    else
        QTest::mouseClick(undo, Qt::LeftButton);
    QCOMPARE(undone.size(), canUndo ? 1 : 0);
    // Undoing puts the note away at once. With nothing to undo, Ctrl+Z leaves it standing.
    QCOMPARE(note->isVisible(), !canUndo);
    // A click on the button must leave the focus in the list just as the key does, or the next
    // arrow key would go astray.
    QVERIFY(list->hasFocus());
    // Only once.
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    // After an undo the note is gone and a second Ctrl+Z finds nothing, so the count stays at 1;
    // without an undo it stays at 0.
    QCOMPARE(undone.size(), canUndo ? 1 : 0);
}

KORVANI_WINDOW_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
