// The real program asked for its usage or version: answered on the terminal
// before any window, display or web engine exists; run by root without the
// sandbox setting, it says what to set, and ends.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Starts the built program as a child process with an environment prepared for each case, and
// judges it only by how it exits and what it prints. An answer goes to standard output with exit
// code 0, a refusal to standard error with exit code 1, and the other stream must stay empty.
// Nothing here links to the program's own classes.
class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answeredWithoutDisplay_data();
    void answeredWithoutDisplay();
    void rootWithoutSandboxSettingRefused();
};

void TestCommandLine::answeredWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("firstLine");

    const QString usage = QStringLiteral("用法: korvani [地址]");
    const QString version = QStringLiteral("Korvani 1.1");
    const QString album = QStringLiteral("http://www.videosite.example/albumplay/FgpMiUUsazU.html");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << usage;
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << usage;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << version;
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << version;
    // The request for help is found wherever it stands; the address before it is not opened.
    QTest::newRow("help wins over an address") << QStringList{album, QStringLiteral("--help")} << usage;
    QTest::newRow("help wins over version") << QStringList{QStringLiteral("--version"), QStringLiteral("--help")} << usage;
    // Both -platform and its value have to be passed over, or xcb would be read as an address.
    QTest::newRow("after Qt's own options")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--version")} << version;
}

void TestCommandLine::answeredWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);

    // An X platform with no display to reach: a QApplication would abort.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Should it ever get as far as the running window's folder, not the user's.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess korvani;
    korvani.setProcessEnvironment(environment);
    korvani.start(QStringLiteral(KORVANI_EXECUTABLE), arguments);
    // A program that went on to run instead of answering would still be alive after ten seconds
    // and fail here.
    QVERIFY(korvani.waitForFinished(10000));
    const QString out = QString::fromUtf8(korvani.readAllStandardOutput());
    // Checked before the exit code, which means something only after a normal exit.
    QCOMPARE(korvani.exitStatus(), QProcess::NormalExit);
    QCOMPARE(korvani.exitCode(), 0);
    QCOMPARE(out.section(QLatin1Char('\n'), 0, 0), firstLine);
    QVERIFY(out.endsWith(QLatin1Char('\n')));
    // The usage text is tested for its options and shortcuts, while the version must be one line
    // and nothing more.
    if (firstLine.startsWith(QStringLiteral("用法"))) {
        QVERIFY(out.contains(QStringLiteral("--help")));
        QVERIFY(out.contains(QStringLiteral("--version")));
        QVERIFY(out.contains(QStringLiteral("Ctrl+Right")));
        QVERIFY(out.contains(QStringLiteral("Ctrl+Left")));
        // The key is passed as the failure message, so a failed run names the shortcut that is
        // missing.
        for (const char* key : {"Space, K", "F, F11", "Left, Right", "Ctrl+Shift+P", "Ctrl+Z", "Ctrl+Q"})
            QVERIFY2(out.contains(QString::fromLatin1(key)), key);
    } else {
        QCOMPARE(out, firstLine + QLatin1Char('\n'));
    }
    // Even a warning from a library would fail this, which also guards against starting more than
    // the answer needs.
    QCOMPARE(korvani.readAllStandardError(), QByteArray());
}

void TestCommandLine::rootWithoutSandboxSettingRefused()
{
    // The effective user decides, so for anyone else the test is skipped, not passed.
    if (::geteuid() != 0)
        QSKIP("only root is refused");
    // No display either: a program that went on to its application would abort.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed in case the test run itself has them set, as they could let root through.
    environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    environment.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Had it gone on, it would hand over to no one's window.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess korvani;
    korvani.setProcessEnvironment(environment);
    // An ordinary address, because --help or --version would be answered with exit code 0.
    korvani.start(QStringLiteral(KORVANI_EXECUTABLE), {QStringLiteral("http://www.videosite.example/albumplay/A.html")});
    QVERIFY(korvani.waitForFinished(10000));
    QCOMPARE(korvani.exitStatus(), QProcess::NormalExit);
    QCOMPARE(korvani.exitCode(), 1);
    const QString errors = QString::fromUtf8(korvani.readAllStandardError());
    // One line break, and that at the very end, means exactly one complete line.
    QCOMPARE(errors.count(QLatin1Char('\n')), 1);
    QVERIFY(errors.endsWith(QLatin1Char('\n')));
    QVERIFY2(errors.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1")), qPrintable(errors));
    QVERIFY(errors.contains(QStringLiteral("root")));
    QCOMPARE(korvani.readAllStandardOutput(), QByteArray());
}

// Creates only a QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
