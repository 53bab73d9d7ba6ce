// The program's own settings files read as input: whatever stands in their
// place, the program reads the values it wrote and nothing else, never blocks
// and never decodes a value of Qt's own forms; what it writes QSettings reads.

#include "files/SettingsFile.h"
#include "support/HostileFiles.h"
#include "platform/Registry.h"
#include "watch/PlaybackSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace korvani;
using namespace korvani::test;

namespace {

const QString kNextEpisodeKey = QStringLiteral("Playback/NextEpisodePlaysByItself");
const QString kContextMenuKey = QStringLiteral("Software\\Microsoft\\Internet Explorer\\MenuExt\\使用无广告Korvani播放器");

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void hostileFileGivesTheDefaults_data();
    void hostileFileGivesTheDefaults();
    void plainValues_data();
    void plainValues();
    void writtenAsQSettingsReadsIt();
    void rewriteKeepsPlainEntriesOnly();
    void fileItCannotUseIsLeftInPlace_data();
    void fileItCannotUseIsLeftInPlace();
    void contextMenuEntryInAHostileStore_data();
    void contextMenuEntryInAHostileStore();

private:
    QTemporaryDir m_home;
};

void TestSettingsFile::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
    QStandardPaths::setTestModeEnabled(false);
}

void TestSettingsFile::hostileFileGivesTheDefaults_data()
{
    QTest::addColumn<PlantFile>("plant");
    for (const HostileFile& file : hostileSettingsFiles("Playback", "NextEpisodePlaysByItself=false\nAskWhetherStillWatching=false\n"))
        QTest::newRow(file.name) << file.plant;
    // QSettings would read each of these as false.
    QTest::newRow("an int variant") << plantBytes("[Playback]\nNextEpisodePlaysByItself=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\0\\0)\n"
                                                "AskWhetherStillWatching=0\n");
    QTest::newRow("a list") << plantBytes("[Playback]\nNextEpisodePlaysByItself=false, false\n"
                                        "AskWhetherStillWatching=@Invalid()\n");
    QTest::newRow("not a boolean") << plantBytes("[Playback]\nNextEpisodePlaysByItself=\nAskWhetherStillWatching=FALSE\n");
    QTest::newRow("an over-long value") << plantBytes("[Playback]\nNextEpisodePlaysByItself=false" +
                                                    QByteArray(SettingsFile::kMaxTextLength, ' ') + "x\n");
}

void TestSettingsFile::hostileFileGivesTheDefaults()
{
    QFETCH(PlantFile, plant);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QVERIFY(plant(path));
    QElapsedTimer clock;
    clock.start();
    const PlaybackSettings settings(path);
    QVERIFY(settings.autoNext());
    QVERIFY(settings.askStillWatching());
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("read in %1 ms").arg(clock.elapsed())));
}

void TestSettingsFile::plainValues_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QVariant>("text"); // invalid: absent
    QTest::newRow("plain") << QByteArray("/usr/lib/korvani/korvani.html") << QVariant(QStringLiteral("/usr/lib/korvani/korvani.html"));
    QTest::newRow("spaces around") << QByteArray("  a b  ") << QVariant(QStringLiteral("a b"));
    QTest::newRow("quoted") << QByteArray("\"a, b; c\"") << QVariant(QStringLiteral("a, b; c"));
    QTest::newRow("escapes") << QByteArray("a\\\\b\\\"c\\td") << QVariant(QStringLiteral("a\\b\"c\td"));
    QTest::newRow("UTF-8") << QByteArray("使用") << QVariant(QStringLiteral("使用"));
    QTest::newRow("empty") << QByteArray("") << QVariant(QStringLiteral(""));
    QTest::newRow("a list") << QByteArray("a, b") << QVariant();
    QTest::newRow("a comment") << QByteArray("a ; b") << QVariant();
    QTest::newRow("@String") << QByteArray("@String(a)") << QVariant();
    QTest::newRow("@ByteArray") << QByteArray("@ByteArray(a)") << QVariant();
    QTest::newRow("open quote") << QByteArray("\"a") << QVariant();
    QTest::newRow("a hex escape") << QByteArray("a\\x41") << QVariant();
    QTest::newRow("invalid UTF-8") << QByteArray("a\xff") << QVariant();
    QTest::newRow("at the bound") << QByteArray(SettingsFile::kMaxTextLength, 'a')
                                  << QVariant(QString(SettingsFile::kMaxTextLength, QLatin1Char('a')));
    QTest::newRow("past the bound") << QByteArray(SettingsFile::kMaxTextLength + 1, 'a') << QVariant();
}

void TestSettingsFile::plainValues()
{
    QFETCH(QByteArray, line);
    QFETCH(QVariant, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    QVERIFY(plantBytes("[S]\nKey=" + line + "\r\n")(path));
    const std::optional<QString> read = SettingsFile(path).text(QStringLiteral("S/Key"));
    QCOMPARE(read.has_value(), text.isValid());
    if (read)
        QCOMPARE(*read, text.toString());
}

void TestSettingsFile::writtenAsQSettingsReadsIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deeper/s.ini"));
    const QString key = QStringLiteral("HKEY_CURRENT_USER/Software/Microsoft/Internet Explorer/MenuExt/使用无广告Korvani播放器/@");
    const QStringList values{QStringLiteral(" a, b; c = d \"e\\ "), QStringLiteral("tab\tand\nline"),
                             QStringLiteral("/opt/second place/korvani.html")};
    for (const QString& value : values) {
        SettingsFile file(path);
        QVERIFY(file.setText(key, value));
        QVERIFY(file.setBoolean(QStringLiteral("Playback/On"), false));
        QCOMPARE(QSettings(path, QSettings::IniFormat).value(key).toString(), value);
        QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("Playback/On")).toBool(), false);
        QCOMPARE(SettingsFile(path).text(key), value);
        QCOMPARE(SettingsFile(path).boolean(QStringLiteral("Playback/On")), false);
    }
    QVERIFY(!SettingsFile(path).setText(key, QStringLiteral("a\x01b")));
    // The form the desktop reads, as QSettings writes it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readLine(), QByteArray("[HKEY_CURRENT_USER]\n"));
    QCOMPARE(file.readLine(), QByteArray("Software\\Microsoft\\Internet%20Explorer\\MenuExt\\"
                                         "%U4F7F%U7528%U65E0%U5E7F%U544AKorvani%U64AD%U653E%U5668\\%40="
                                         "/opt/second place/korvani.html\n"));
}

void TestSettingsFile::rewriteKeepsPlainEntriesOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    QVERIFY(plantBytes("[General]\nTop=1\n[Playback]\n" + deepVariantLine("Extra", 30000) + "Kept=yes\nList=a, b\n")(path));
    SettingsFile file(path);
    QVERIFY(file.setBoolean(kNextEpisodeKey, false));
    // Nothing left that QSettings would decode.
    QSettings settings(path, QSettings::IniFormat);
    QCOMPARE(settings.allKeys().size(), 3);
    QCOMPARE(settings.value(QStringLiteral("Top")).toString(), QStringLiteral("1"));
    QCOMPARE(settings.value(QStringLiteral("Playback/Kept")).toString(), QStringLiteral("yes"));
    QCOMPARE(settings.value(kNextEpisodeKey).toBool(), false);
}

void TestSettingsFile::fileItCannotUseIsLeftInPlace_data()
{
    QTest::addColumn<PlantFile>("plant");
    QTest::addColumn<bool>("folder");
    QTest::newRow("a pipe") << plantPipe() << false;
    QTest::newRow("a folder") << plantFolder() << true;
    QTest::newRow("2 MB") << plantBytes(QByteArray(2 * 1024 * 1024, '\n')) << false;
}

void TestSettingsFile::fileItCannotUseIsLeftInPlace()
{
    QFETCH(PlantFile, plant);
    QFETCH(bool, folder);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QVERIFY(plant(path));
    struct stat before {};
    QCOMPARE(::lstat(QFile::encodeName(path), &before), 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("settings.ini.*ignored and left as it is")));
    {
        PlaybackSettings settings(path);
        settings.setAutoNext(false); // held for the run, not written
        QVERIFY(!settings.autoNext());
    }
    struct stat after {};
    QCOMPARE(::lstat(QFile::encodeName(path), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(S_ISDIR(after.st_mode), folder);
}

void TestSettingsFile::contextMenuEntryInAHostileStore_data()
{
    QTest::addColumn<PlantFile>("plant");
    QTest::addColumn<bool>("written");
    // A regular file within the bound is rewritten with the entry; in any
    // other the entry cannot be written, and the file is left as it is.
    const QByteArray entry = "Software\\Microsoft\\Internet%20Explorer\\MenuExt\\"
                             "%U4F7F%U7528%U65E0%U5E7F%U544AKorvani%U64AD%U653E%U5668\\%40=/elsewhere/korvani.html\n";
    for (const HostileFile& file : hostileSettingsFiles("HKEY_CURRENT_USER", entry)) {
        const QByteArray name(file.name);
        QTest::newRow(file.name) << file.plant << (name == "@Variant 30,000 deep" || name == "binary");
    }
}

void TestSettingsFile::contextMenuEntryInAHostileStore()
{
    QFETCH(PlantFile, plant);
    QFETCH(bool, written);
    const QString path = TRegistry::StoragePath();
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(plant(path));
    TRegistry registry;
    QVERIFY(registry.OpenKey(kContextMenuKey, true));
    bool failed = false;
    try {
        registry.WriteString(QString(), QStringLiteral("/opt/korvani/korvani.html"));
    } catch (const std::exception&) {
        failed = true;
    }
    QCOMPARE(failed, !written);
    registry.CloseKey();
    if (written) {
        QVERIFY(registry.OpenKey(kContextMenuKey, false));
        QCOMPARE(registry.ReadString(QString()), QStringLiteral("/opt/korvani/korvani.html"));
    }
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
