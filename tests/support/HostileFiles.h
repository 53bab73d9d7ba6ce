#pragma once
// What a hostile local process can put where the program reads a file of its
// own: each plants one thing at a path.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace korvani::test {

using PlantFile = std::function<bool(const QString& path)>;

// A regular file of these bytes.
PlantFile plantBytes(const QByteArray& bytes);
PlantFile plantPipe();
PlantFile plantFolder();
// A device that reads as zeros for ever, linked in the file's place. As root
// the device is a node of the test's own beside the file: a writer that
// replaces a link's target must never replace the system's /dev/zero.
PlantFile plantLinkedZeroDevice();

// One INI line `name=@Variant(…)` holding a list in a list…, `depth` deep,
// as QSettings writes a variant; Qt decodes it recursively, without bound.
QByteArray deepVariantLine(const QByteArray& name, int depth);

struct HostileFile {
    const char* name;
    PlantFile plant;
};
// What each settings file must survive, for a section of the file's own;
// `entries` (lines of that section) stand past the file's bound.
QList<HostileFile> hostileSettingsFiles(const QByteArray& section, const QByteArray& entries);

} // namespace korvani::test
