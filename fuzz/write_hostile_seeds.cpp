// Writes the hostile pages of every scan, small enough for the fuzzer's input
// limit, into the folder given: seeds for fuzz_scan_page from the same
// builder the tests and the benchmark use.
#include "samples/HostilePages.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (const korvani::test::HostileCandidate& seed : korvani::test::HostileSeeds()) {
        QFile file(folder.filePath(seed.label));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed.page) != seed.page.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
