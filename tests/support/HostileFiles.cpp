/*
 * Builds functions that each put one awkward thing at a path named later, and a table of them for
 * trying out a settings reader. Every plant function returns a closure that already holds what it
 * needs, so nothing touches the disk until a test calls it with a path, and its bool tells whether
 * the planting worked. The table pairs these closures with a label, and the nested INI line is
 * made as plain text beforehand.
 */
#include "support/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace korvani::test {

PlantFile plantBytes(const QByteArray& bytes)
{
    return [bytes](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
}

PlantFile plantPipe()
{
    return [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
}

PlantFile plantFolder()
{
    return [](const QString& path) { return QDir().mkpath(path); };
}

PlantFile plantLinkedZeroDevice()
{
    return [](const QString& path) {
        if (::geteuid() != 0)
            return QFile::link(QStringLiteral("/dev/zero"), path);
        const QString device = QFileInfo(path).absolutePath() + QStringLiteral("/zero-device");
        // A node left by an earlier planting in the same folder would make mknod fail.
        QFile::remove(device);
        return ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 5)) == 0 &&
               QFile::link(device, path);
    };
}

QByteArray deepVariantLine(const QByteArray& name, int depth)
{
    // Each level: a QVariantList (type 9) of one element, in the stream's
    // Qt 4.0 form that QSettings reads.
    QByteArray stream = QByteArray("\x00\x00\x00\x09\x00\x00\x00\x01", 8).repeated(depth);
    stream += QByteArray("\x00\x00\x00\x09\x00\x00\x00\x00", 8); // the innermost, empty
    QByteArray escaped;
    for (const char c : stream) {
        const auto byte = static_cast<unsigned char>(c);
        // A zero byte becomes \0 and a 9 becomes \x9. Hex escapes have no fixed width, so a plain
        // digit after one would be read as part of it; with each byte escaped, a backslash or the
        // closing bracket follows instead.
        escaped += byte == 0 ? QByteArray("\\0") : "\\x" + QByteArray::number(byte, 16);
    }
    return name + "=@Variant(" + escaped + ")\n";
}

QList<HostileFile> hostileSettingsFiles(const QByteArray& section, const QByteArray& entries)
{
    QByteArray noise(200 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same noise on each run.
    QRandomGenerator generator(40);
    for (char& c : noise)
        c = static_cast<char>(generator.bounded(256));
    const QByteArray head = '[' + section + "]\n";
    return {
        // 600 KB; QSettings dies of it (SIGSEGV) while reading the section.
        {"@Variant 30,000 deep", plantBytes(head + deepVariantLine("Extra", 30000))},
        {"a pipe", plantPipe()},
        {"a folder", plantFolder()},
        {"a zero device linked", plantLinkedZeroDevice()},
        {"50 MB", plantBytes(head + entries + QByteArray(50 * 1024 * 1024, '\n'))},
        {"binary", plantBytes(noise)},
    };
}

} // namespace korvani::test
