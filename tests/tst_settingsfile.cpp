// The program's own settings files read as input: whatever stands in their
// place, the program reads the values it wrote and nothing else, never blocks
// and never decodes a value of Qt's own forms; what it writes QSettings reads.

#include "files/SettingsFile.h"
#include "platform/Registry.h"
#include "watch/PlaybackSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace korvani;

namespace {

const QString kNextEpisodeKey = QStringLiteral("Playback/NextEpisodePlaysByItself");
const QString kStillWatchingKey = QStringLiteral("Playback/AskWhetherStillWatching");
const QString kContextMenuKey = QStringLiteral("Software\\Microsoft\\Internet Explorer\\MenuExt\\使用无广告Korvani播放器");

// A list in a list in a list…, `depth` deep, as QSettings writes a variant:
// QDataStream's bytes, escaped, in @Variant(…). Qt decodes it recursively.
QByteArray deepVariantLine(int depth)
{
    // Each level: a QVariantList (type 9) of one element, in the stream's
    // Qt 4.0 form that QSettings reads.
    QByteArray stream = QByteArray("\x00\x00\x00\x09\x00\x00\x00\x01", 8).repeated(depth);
    stream += QByteArray("\x00\x00\x00\x09\x00\x00\x00\x00", 8); // the innermost, empty
    QByteArray escaped;
    for (const char c : stream) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0)
            escaped += "\\0";
        else
            escaped += "\\x" + QByteArray::number(byte, 16);
    }
    return "Extra=@Variant(" + escaped + ")\n";
}

using Plant = std::function<bool(const QString& path)>;

// A device that reads as zeros for ever, linked in the file's place. As root
// the device is a node of the test's own beside the file: a writer that
// replaces a link's target must not replace the system's /dev/zero.
bool linkZeroDevice(const QString& path)
{
    const QString device = QFileInfo(path).absolutePath() + QStringLiteral("/zero-device");
    if (::geteuid() != 0)
        return QFile::link(QStringLiteral("/dev/zero"), path);
    QFile::remove(device);
    return ::mknod(QFile::encodeName(device), S_IFCHR | 0600, makedev(1, 5)) == 0 && QFile::link(device, path);
}

Plant contents(const QByteArray& bytes)
{
    return [bytes](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
}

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
    QTest::addColumn<Plant>("plant");
    const QByteArray off = "[Playback]\nNextEpisodePlaysByItself=false\nAskWhetherStillWatching=false\n";
    // 600 KB; QSettings dies of it (SIGSEGV) while reading the section.
    QTest::newRow("@Variant 30,000 deep") << contents("[Playback]\n" + deepVariantLine(30000));
    QTest::newRow("a pipe") << Plant([](const QString& path) { return ::mkfifo(QFile::encodeName(path), 0600) == 0; });
    QTest::newRow("a folder") << Plant([](const QString& path) { return QDir().mkpath(path); });
    QTest::newRow("a zero device linked") << Plant(linkZeroDevice);
    // Past the bound, whatever it holds is not read.
    QTest::newRow("50 MB") << contents(off + QByteArray(50 * 1024 * 1024, '\n'));
    QByteArray noise(200 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(40);
    for (char& c : noise)
        c = static_cast<char>(generator.bounded(256));
    QTest::newRow("binary") << contents(noise);
    // QSettings would read each of these as false.
    QTest::newRow("an int variant") << contents("[Playback]\nNextEpisodePlaysByItself=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\0\\0)\n"
                                                "AskWhetherStillWatching=0\n");
    QTest::newRow("a list") << contents("[Playback]\nNextEpisodePlaysByItself=false, false\n"
                                        "AskWhetherStillWatching=@Invalid()\n");
    QTest::newRow("not a boolean") << contents("[Playback]\nNextEpisodePlaysByItself=\nAskWhetherStillWatching=FALSE\n");
    QTest::newRow("an over-long value") << contents("[Playback]\nNextEpisodePlaysByItself=false" +
                                                    QByteArray(SettingsFile::kMaxTextLength, ' ') + "x\n");
}

void TestSettingsFile::hostileFileGivesTheDefaults()
{
    QFETCH(Plant, plant);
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
    QVERIFY(contents("[S]\nKey=" + line + "\r\n")(path));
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
    QVERIFY(contents("[General]\nTop=1\n[Playback]\n" + deepVariantLine(30000) + "Kept=yes\nList=a, b\n")(path));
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
    QTest::addColumn<Plant>("plant");
    QTest::addColumn<bool>("folder");
    QTest::newRow("a pipe") << Plant([](const QString& path) { return ::mkfifo(QFile::encodeName(path), 0600) == 0; }) << false;
    QTest::newRow("a folder") << Plant([](const QString& path) { return QDir().mkpath(path); }) << true;
    QTest::newRow("2 MB") << contents(QByteArray(2 * 1024 * 1024, '\n')) << false;
}

void TestSettingsFile::fileItCannotUseIsLeftInPlace()
{
    QFETCH(Plant, plant);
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
    QTest::addColumn<Plant>("plant");
    QTest::addColumn<bool>("written");
    QTest::newRow("@Variant 30,000 deep") << contents("[HKEY_CURRENT_USER]\n" + deepVariantLine(30000)) << true;
    QTest::newRow("binary") << contents(QByteArray("\x00\x01=\xff\n[\x80]\n", 10).repeated(1000)) << true;
    QTest::newRow("a pipe") << Plant([](const QString& path) { return ::mkfifo(QFile::encodeName(path), 0600) == 0; }) << false;
    QTest::newRow("a zero device linked") << Plant(linkZeroDevice) << false;
    QTest::newRow("50 MB") << contents(QByteArray(50 * 1024 * 1024, '\n')) << false;
}

void TestSettingsFile::contextMenuEntryInAHostileStore()
{
    QFETCH(Plant, plant);
    QFETCH(bool, written);
    const QString path = TRegistry::StoragePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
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
    QFile::remove(path);
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
