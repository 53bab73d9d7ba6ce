// How long the program's own work on one load takes: decoding, the UTF-8
// copy, the scans and the rows going into the list. Each step is set against
// the bare library call it is made of and the whole against a plain Python
// scraper doing the same extraction. Also: how long the worst pages we can
// build keep each scan busy.

#include "app/Unit1.h"
#include "common/Hosts.h"
#include "common/Product.h"
#include "episodes/EpisodeScan.h"
#include "web/WebPas.h"

#include "DemoContent.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>
#include <QTreeWidget>

#include <pcre2.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace korvani;

namespace {

using Clock = std::chrono::steady_clock;

int envInt(const char* name, int fallback)
{
    const QByteArray value = qgetenv(name);
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Median of `repeats` timed runs after one untimed warm-up; `prepare` runs
// before each, outside the clock.
double medianMs(int repeats, const std::function<void()>& work, const std::function<void()>& prepare = {})
{
    std::vector<double> times;
    for (int i = 0; i <= repeats; ++i) {
        if (prepare)
            prepare();
        const auto start = Clock::now();
        work();
        const double ms = msSince(start);
        if (i > 0)
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double mbPerSecond(qsizetype bytes, double ms)
{
    return ms <= 0 ? 0 : (static_cast<double>(bytes) / 1e6) / (ms / 1000.0);
}

// --- Floors: the library calls alone -----------------------------------------

double icuFloorMs(const QByteArray& gbk, int repeats)
{
    std::vector<UChar> buffer(static_cast<size_t>(gbk.size()) + 16);
    return medianMs(repeats, [&] {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open("GBK", &status);
        ucnv_toUChars(converter, buffer.data(), static_cast<int32_t>(buffer.size()), gbk.constData(),
                      static_cast<int32_t>(gbk.size()), &status);
        ucnv_close(converter);
        if (U_FAILURE(status))
            std::fprintf(stderr, "ICU floor failed: %s\n", u_errorName(status));
    });
}

// The compiled, JIT-translated pattern and its match loop, nothing else.
class BareScan {
public:
    explicit BareScan(Scan scan)
    {
        const QByteArray pattern = ScanPattern(scan).toUtf8();
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
        int error = 0;
        PCRE2_SIZE offset = 0;
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()), static_cast<PCRE2_SIZE>(pattern.size()),
                               PCRE2_UTF | PCRE2_DOTALL, &error, &offset, context);
        pcre2_compile_context_free(context);
        pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
        m_data = pcre2_match_data_create_from_pattern(m_code, nullptr);
        m_context = pcre2_match_context_create(nullptr);
        m_stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
        pcre2_jit_stack_assign(m_context, nullptr, m_stack);
    }
    ~BareScan()
    {
        pcre2_jit_stack_free(m_stack);
        pcre2_match_context_free(m_context);
        pcre2_match_data_free(m_data);
        pcre2_code_free(m_code);
    }
    BareScan(const BareScan&) = delete;
    BareScan& operator=(const BareScan&) = delete;

    // The match loop and the three groups of each match made into strings,
    // which is all a scan has to do.
    qsizetype rows(const QByteArray& subject) const
    {
        PCRE2_SIZE offset = 0;
        std::vector<std::array<QString, 3>> found;
        const auto text = [&](const PCRE2_SIZE* v, int n) {
            return QString::fromUtf8(subject.constData() + v[2 * n], static_cast<qsizetype>(v[2 * n + 1] - v[2 * n]));
        };
        while (pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(subject.constData()), static_cast<PCRE2_SIZE>(subject.size()),
                           offset, PCRE2_NOTEMPTY | PCRE2_NO_UTF_CHECK, m_data, m_context) >= 0) {
            const PCRE2_SIZE* v = pcre2_get_ovector_pointer(m_data);
            found.push_back({text(v, 2), text(v, 3), text(v, 1)});
            offset = v[1];
        }
        return static_cast<qsizetype>(found.size());
    }

    int count(const QByteArray& subject, bool checkUtf) const
    {
        PCRE2_SIZE offset = 0;
        uint32_t options = PCRE2_NOTEMPTY | (checkUtf ? 0 : PCRE2_NO_UTF_CHECK);
        int matches = 0;
        while (pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(subject.constData()), static_cast<PCRE2_SIZE>(subject.size()),
                           offset, options, m_data, m_context) >= 0) {
            offset = pcre2_get_ovector_pointer(m_data)[1];
            options |= PCRE2_NO_UTF_CHECK;
            ++matches;
        }
        return matches;
    }

private:
    pcre2_code* m_code = nullptr;
    pcre2_match_data* m_data = nullptr;
    pcre2_match_context* m_context = nullptr;
    pcre2_jit_stack* m_stack = nullptr;
};

// --- The Python scraper --------------------------------------------------------

struct BaselineResult {
    bool finished = false;
    double decodeMs = 0;
    std::vector<double> scanMs;
    double totalMs = 0;
    int rows = 0;
    QString failure;
};

BaselineResult runBaseline(const QByteArray& page, const QList<Scan>& scans, int repeats, int timeoutSeconds)
{
    BaselineResult result;
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/korvani-bench-XXXXXX.html"));
    if (!file.open() || file.write(page) != page.size() || !file.flush()) {
        result.failure = QStringLiteral("cannot write the page");
        return result;
    }
    QStringList arguments{QStringLiteral(KORVANI_BENCH_BASELINE), file.fileName(), QString::number(repeats)};
    for (Scan scan : scans)
        arguments << ScanPattern(scan);
    QProcess python;
    const QString interpreter = qEnvironmentVariable("KORVANI_PYTHON", QStringLiteral("python3"));
    python.start(interpreter, arguments);
    if (!python.waitForStarted()) {
        result.failure = QStringLiteral("%1 does not start").arg(interpreter);
        return result;
    }
    if (!python.waitForFinished(timeoutSeconds * 1000)) {
        python.kill();
        python.waitForFinished();
        result.failure = QStringLiteral("> %1 s (stopped)").arg(timeoutSeconds);
        return result;
    }
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    if (python.exitCode() != 0 || json.isEmpty()) {
        result.failure = QStringLiteral("failed: %1").arg(QString::fromUtf8(python.readAllStandardError()).trimmed());
        return result;
    }
    result.finished = true;
    result.decodeMs = json.value(QStringLiteral("decode_ms")).toDouble();
    for (const QJsonValue& v : json.value(QStringLiteral("scan_ms")).toArray())
        result.scanMs.push_back(v.toDouble());
    result.totalMs = json.value(QStringLiteral("total_ms")).toDouble();
    result.rows = json.value(QStringLiteral("rows")).toInt();
    return result;
}

// --- The list, set up as the window sets up its own ------------------------------

struct EpisodeList {
    QWidget window;
    QTreeWidget* list = nullptr;
    EpisodeList()
    {
        window.resize(153, 400);
        list = new QTreeWidget(&window);
        list->setColumnCount(3);
        list->header()->setStretchLastSection(false);
        list->setColumnWidth(0, 130);
        list->setColumnHidden(1, true);
        list->setColumnHidden(2, true);
        list->setRootIsDecorated(false);
        list->resize(153, 400);
        window.show();
        QApplication::processEvents();
    }
};

// --- One load ------------------------------------------------------------------------

struct Goal {
    QString what;
    bool met;
};
std::vector<Goal> goals;

void goal(const QString& what, bool met)
{
    goals.push_back({what, met});
}

void row(const char* step, double ms, qsizetype bytes, std::optional<double> floorMs)
{
    if (floorMs) {
        std::printf("  %-28s %9.2f ms %9.1f MB/s   floor %9.2f ms   x%.2f\n", step, ms, mbPerSecond(bytes, ms), *floorMs,
                    *floorMs > 0 ? ms / *floorMs : 0.0);
    } else {
        std::printf("  %-28s %9.2f ms %9.1f MB/s\n", step, ms, mbPerSecond(bytes, ms));
    }
}

void measureLoad(const char* name, const QByteArray& gbk, int repeats, int baselineTimeout, EpisodeList& view)
{
    const QString address = QString::fromUtf8(demo::kLargeAlbumAddress.data(), static_cast<qsizetype>(demo::kLargeAlbumAddress.size()));
    const QString text = DecodeBytes(gbk, kVideoPageCharset);
    const Utf8Page page(text);
    const QByteArray& utf8 = page.bytes();
    const EpisodeRows rows = ScanPage(address, text);
    const qsizetype size = gbk.size();
    std::printf("\n%s: %.2f MB as fetched (GBK), %.2f MB as UTF-8, %lld rows, %d runs each, medians\n", name, size / 1e6,
                utf8.size() / 1e6, static_cast<long long>(rows.size()), repeats);

    const double decodeMs = medianMs(repeats, [&] { (void)DecodeBytes(gbk, kVideoPageCharset); });
    const double decodeFloor = icuFloorMs(gbk, repeats);
    const double utf8Ms = medianMs(repeats, [&] { (void)Utf8Page(text); });
    const double utf8Floor = medianMs(repeats, [&] { (void)text.toUtf8(); });
    const double titleMs = medianMs(repeats, [&] { (void)RunScan(Scan::Title, page); });
    const double kwMs = medianMs(repeats, [&] { (void)RunScan(Scan::Kw, page); });
    const BareScan bareTitle(Scan::Title), bareKw(Scan::Kw);
    const double titleLoop = medianMs(repeats, [&] { (void)bareTitle.count(utf8, false); });
    const double kwLoop = medianMs(repeats, [&] { (void)bareKw.count(utf8, false); });
    const double titleFloor = medianMs(repeats, [&] { (void)bareTitle.rows(utf8); });
    const double kwFloor = medianMs(repeats, [&] { (void)bareKw.rows(utf8); });
    const double checkedLoop = medianMs(repeats, [&] { (void)bareKw.count(utf8, true); });
    const double clearMs = medianMs(repeats, [&] { view.list->clear(); }, [&] { AddEpisodeRows(view.list, rows); });
    const double fillMs = medianMs(repeats, [&] { AddEpisodeRows(view.list, rows); }, [&] { view.list->clear(); });
    const double wholeMs = medianMs(
        repeats, [&] { AddEpisodeRows(view.list, ScanPage(address, DecodeBytes(gbk, kVideoPageCharset))); },
        [&] { view.list->clear(); });
    view.list->clear();

    row("decode GB2312 (DecodeBytes)", decodeMs, size, decodeFloor);
    row("to UTF-8 (QString::toUtf8)", utf8Ms, size, utf8Floor);
    row("title scan (RunScan)", titleMs, size, titleFloor);
    row("kw scan (RunScan)", kwMs, size, kwFloor);
    std::printf("  %-28s title %.2f ms, kw %.2f ms; with PCRE2's UTF-8 check of the page: %.2f ms\n",
                "  bare pcre2_match loops:", titleLoop, kwLoop, checkedLoop);
    std::printf("  %-28s (the floors above are those loops plus each match's groups as QStrings)\n", "");
    std::printf("  %-28s %9.2f ms   (%lld rows)\n", "rows into the list", fillMs, static_cast<long long>(rows.size()));
    std::printf("  %-28s %9.2f ms   (before each load, not counted below)\n", "emptying the list", clearMs);
    row("whole: decode -> rows in list", wholeMs, size, std::nullopt);
    std::printf("  %-28s %9.2f ms   (sum of the steps above)\n", "sum of steps", decodeMs + utf8Ms + titleMs + kwMs + fillMs);

    const BaselineResult py = runBaseline(gbk, {Scan::Title, Scan::Kw}, std::max(1, repeats / 2), baselineTimeout);
    if (py.finished) {
        std::printf("  Python baseline: decode %.2f ms, title scan %.2f ms, kw scan %.2f ms, total %.2f ms (%d rows)\n",
                    py.decodeMs, py.scanMs.at(0), py.scanMs.at(1), py.totalMs, py.rows);
        std::printf("  Korvani is %.1fx faster than the baseline (decode to rows; the baseline does not fill a list)\n",
                    py.totalMs / wholeMs);
        goal(QStringLiteral("%1: whole load >= 2x faster than the baseline").arg(QLatin1String(name)), py.totalMs >= 2 * wholeMs);
        if (py.rows != rows.size())
            std::printf("  WARNING: the baseline found %d rows, Korvani %lld\n", py.rows, static_cast<long long>(rows.size()));
    } else {
        std::printf("  Python baseline: %s\n", qPrintable(py.failure));
    }

    const auto within = [&](const char* step, double ms, double floorMs) {
        // A millisecond or less is below what a median over a shared machine resolves.
        goal(QStringLiteral("%1: %2 within 1.3x of its floor").arg(QLatin1String(name), QLatin1String(step)),
             ms <= 1.3 * floorMs || ms - floorMs < 0.05);
    };
    within("decode", decodeMs, decodeFloor);
    within("to UTF-8", utf8Ms, utf8Floor);
    within("title scan", titleMs, titleFloor);
    within("kw scan", kwMs, kwFloor);
    if (rows.size() <= 4000)
        goal(QStringLiteral("%1: %2 rows into the list in < 10 ms").arg(QLatin1String(name)).arg(rows.size()), fillMs < 10);
}

// --- Hostile pages -----------------------------------------------------------------

// A scan's pattern as its literal pieces: the start, the pieces met between
// the lazy gaps, and the end piece whose absence makes every start fail.
struct Shape {
    Scan scan;
    const char* name;
    QByteArray start;
    QList<QByteArray> pieces;
    QByteArray end;
};

QList<Shape> shapes()
{
    const QByteArray host = kMainHost.toUtf8();
    return {
        {Scan::Title, "title", "iid:", {",", "title:\"a", "\"", "icode:\""}, "\""},
        {Scan::Kw, "kw", "iid:", {",", "kw:\"a", "\"", "icode:\""}, "\""},
        {Scan::Link,
         "link",
         "iid=\"",
         {"\">", "<div class=\"txt\"><h6><a title=\"a", "\" href=\"http://" + host + "/programs/view/b"},
         "/?fr=rec1\">"},
    };
}

struct Candidate {
    QString label;
    QByteArray page;
};

// Pages of about `size` bytes where no start finds its end piece, in the
// shapes that make a backtracking engine try the most combinations.
QList<Candidate> hostilePages(const Shape& shape, qsizetype size)
{
    QList<Candidate> pages;
    QByteArray allPieces;
    for (const QByteArray& piece : shape.pieces)
        allPieces += piece;
    QByteArray allButLast;
    for (qsizetype i = 0; i + 1 < shape.pieces.size(); ++i)
        allButLast += shape.pieces.at(i);
    const QByteArray last = shape.pieces.last();

    // Starts first, then a tail of every piece but the last, the last once.
    for (double share : {0.001, 0.1, 0.5, 0.9}) {
        const qsizetype starts = static_cast<qsizetype>(size * share) / shape.start.size();
        const qsizetype units = (size - starts * shape.start.size()) / allButLast.size();
        pages.append({QStringLiteral("starts then tail (%1% starts)").arg(share * 100),
                      shape.start.repeated(starts) + allButLast.repeated(units) + last});
    }
    // Starts interleaved with the tail, so no two starts see the same text.
    for (int per : {1, 3, 10, 100, 1000}) {
        const QByteArray unit = shape.start + allButLast.repeated(per);
        pages.append({QStringLiteral("interleaved, %1 units per start").arg(per), unit.repeated(size / unit.size()) + last});
    }
    // The shape of the program's own test: numbered starts, then the pieces
    // but the last twice over with blanks, never the last one.
    for (qsizetype starts : {300, 3000, 30000}) {
        QByteArray page;
        for (qsizetype i = 0; i < starts; ++i)
            page += shape.start + QByteArray::number(i) + ' ';
        QByteArray unit;
        for (qsizetype i = 0; i + 1 < shape.pieces.size(); ++i)
            unit += shape.pieces.at(i) + ' ';
        unit += unit;
        pages.append({QStringLiteral("%1 numbered starts, then doubled pieces").arg(starts),
                      page + unit.repeated((size - page.size()) / unit.size())});
    }
    // Every piece but one, for each piece in turn.
    for (qsizetype skip = 0; skip < shape.pieces.size(); ++skip) {
        QByteArray unit = shape.start;
        for (qsizetype i = 0; i < shape.pieces.size(); ++i) {
            if (i != skip)
                unit += shape.pieces.at(i);
        }
        unit += shape.end;
        pages.append({QStringLiteral("every piece but piece %1").arg(skip + 1), unit.repeated(size / unit.size())});
    }
    // Nothing but starts and one end piece.
    pages.append({QStringLiteral("starts only"), shape.start.repeated(size / shape.start.size()) + shape.end});
    return pages;
}

void measureHostile(int baselineTimeout)
{
    constexpr qsizetype kSize = 2 * 1000 * 1000;
    std::printf("\nHostile 2 MB pages: the program's scan (JIT), worst of several shapes per pattern\n");
    for (const Shape& shape : shapes()) {
        double worstMs = -1;
        Candidate worst;
        for (const Candidate& page : hostilePages(shape, kSize)) {
            const Utf8Page utf8(QString::fromUtf8(page.page));
            const double ms = medianMs(3, [&] { (void)RunScan(shape.scan, utf8); });
            if (ms > worstMs) {
                worstMs = ms;
                worst = page;
            }
        }
        const qsizetype rows = RunScan(shape.scan, worst.page).size();
        std::printf("  %-5s scan: worst %.2f ms on \"%s\" (%.2f MB, %lld rows)\n", shape.name, worstMs, qPrintable(worst.label),
                    worst.page.size() / 1e6, static_cast<long long>(rows));
        goal(QStringLiteral("hostile 2 MB page: %1 scan < 50 ms").arg(QLatin1String(shape.name)), worstMs < 50);
        const BaselineResult py = runBaseline(worst.page, {shape.scan}, 1, baselineTimeout);
        if (py.finished)
            std::printf("        Python baseline on the same page: %.2f ms\n", py.scanMs.at(0));
        else
            std::printf("        Python baseline on the same page: %s\n", qPrintable(py.failure));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const int repeats = envInt("KORVANI_BENCH_REPS", 15);
    const int baselineTimeout = envInt("KORVANI_BENCH_BASELINE_TIMEOUT", 60);
    const bool skipHostileBaseline = qEnvironmentVariableIsSet("KORVANI_BENCH_QUICK");

    const demo::Reply album = demo::ServeAddress(demo::kLargeAlbumAddress);
    const QByteArray large(album.body.data(), static_cast<qsizetype>(album.body.size()));
    QByteArray tenMb;
    while (tenMb.size() < 10 * 1000 * 1000)
        tenMb += large;

    // Once per run the decoder asks ICU for its table of pairs.
    const auto first = Clock::now();
    (void)DecodeBytes(QByteArray("\xb0\xa1"), kVideoPageCharset);
    std::printf("First GB2312 decode of the run (builds the pair table): %.2f ms\n", msSince(first));

    EpisodeList view;
    measureLoad("large album", large, repeats, baselineTimeout, view);
    measureLoad("10 MB page", tenMb, std::max(3, repeats / 3), baselineTimeout, view);
    measureHostile(skipHostileBaseline ? 1 : baselineTimeout);

    std::printf("\nGoals\n");
    bool all = true;
    for (const Goal& g : goals) {
        std::printf("  [%s] %s\n", g.met ? "met " : "MISS", qPrintable(g.what));
        all = all && g.met;
    }
    return all ? 0 : 1;
}
