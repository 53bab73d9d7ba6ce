// The three scans over any page. The JIT must find what the interpreter
// finds wherever the interpreter finishes within its limit, and a page
// scanned as converted text must give what its bytes give.
#include "episodes/EpisodeScan.h"
#include "samples/ReferenceResults.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace korvani;

// Low enough that a hostile input cannot stall the fuzzer.
constexpr uint32_t kInterpreterLimit = 100000;

// The scans' warnings about cuts and dropped rows would fill the fuzzer's
// log for many inputs; the unit tests see them.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("korvani.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray page(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(page);
    const bool validUtf8 = text.toUtf8() == page;
    const Utf8Page converted(text);
    for (Scan scan : {Scan::Title, Scan::Link, Scan::Kw}) {
        const EpisodeRows jit = runScan(scan, page);
        if (!validUtf8 && !jit.isEmpty())
            std::abort();
        if (validUtf8 && runScan(scan, converted) != jit)
            std::abort();
        const std::optional<EpisodeRows> reference = korvani::test::InterpreterRows(scan, page, kInterpreterLimit);
        if (reference && *reference != jit)
            std::abort();
    }
    for (const char* address : {"http://www.videosite.example/albumplay/x.html", "http://www.videosite.example/programs/view/x/",
                                "http://www.videosite.example/listplay/x.html"})
        (void)scanPage(QString::fromLatin1(address), text);
    return 0;
}
