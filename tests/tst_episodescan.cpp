// Address rules, the three scans and the player address: the pure logic of a
// load. Also the JIT against the interpreter, and hostile pages.

#include "common/Hosts.h"
#include "common/Product.h"
#include "episodes/AddressRules.h"
#include "episodes/EpisodeScan.h"
#include "episodes/PlayerAddress.h"
#include "support/Fixtures.h"
#include "samples/HostilePages.h"
#include "samples/ReferenceResults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <optional>

using namespace korvani;
using namespace korvani::test;

// Test data columns hold their cells by metatype, so both types are declared before addColumn()
// and QFETCH use them. The macro has to stand outside every namespace, which is why it comes
// before the anonymous one and spells out korvani::.
Q_DECLARE_METATYPE(korvani::EpisodeRows)
Q_DECLARE_METATYPE(korvani::AddressVerdict)

namespace {

// Builds the rows that one script scan should give for the fixture, in fixture order. The title
// and kw scans differ in the text alone: code and item id are the same, so a series page expects
// rowsOf(e, false) followed by rowsOf(e, true).
EpisodeRows rowsOf(const QVector<FixtureEpisode>& episodes, bool kw)
{
    EpisodeRows rows;
    for (const FixtureEpisode& e : episodes)
        rows.append(EpisodeRow{kw ? e.kw : e.title, e.code, e.itemId});
    return rows;
}

// One line per row as [title|code|item id]. The tests compare whole row lists at once, so this
// text is what shows which row differs when they fail.
QString describe(const EpisodeRows& rows)
{
    QStringList lines;
    for (const EpisodeRow& row : rows)
        lines << QStringLiteral("[%1|%2|%3]").arg(row.title, row.code, row.itemId);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// QtTest runs the private slots in the order of their declaration. A slot named x_data fills the
// table for slot x, which then runs once per row, so the two names have to change together.
class TestEpisodeScan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addressVerdict_data();
    void addressVerdict();
    void videoLinks_data();
    void videoLinks();
    void scanPage_data();
    void scanPage();
    void jitAndInterpreterAgree_data();
    void jitAndInterpreterAgree();
    void hostilePageIsScannedQuickly_data();
    void hostilePageIsScannedQuickly();
    void rowsAreBounded_data();
    void rowsAreBounded();
    void rowLimitCountsEveryScan();
    void rowsOfSeveralPagesKeepTheirOwnText();
    void titleCutKeepsSurrogatePairs();
    void playerAddress();
};

// A verdict depends on how the address ends: in .html or in a slash, compared with case and
// without trimming. The refused rows each miss one of these endings narrowly.
void TestEpisodeScan::addressVerdict_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<AddressVerdict>("verdict");
    // The empty address has a verdict of its own, while the single blank further down is BadForm:
    // nothing is trimmed before the check for emptiness.
    QTest::newRow("empty") << "" << AddressVerdict::Empty;
    QTest::newRow("series") << "http://www.videosite.example/albumplay/Fgp.html" << AddressVerdict::Accepted;
    QTest::newRow("single page") << "http://www.videosite.example/programs/view/8CM/" << AddressVerdict::Accepted;
    QTest::newRow("upper-case HTML") << "http://www.videosite.example/albumplay/Fgp.HTML" << AddressVerdict::BadForm;
    QTest::newRow("mixed-case Html") << "http://www.videosite.example/albumplay/Fgp.Html" << AddressVerdict::BadForm;
    QTest::newRow("htm, not html") << "http://www.videosite.example/albumplay/Fgp.htm" << AddressVerdict::BadForm;
    // There is a slash after 8CM, but the address ends in "rec1". A slash anywhere but at the very
    // end does not count.
    QTest::newRow("query after the last slash") << "http://www.videosite.example/programs/view/8CM/?fr=rec1"
                                                << AddressVerdict::BadForm;
    QTest::newRow("trailing blank") << "http://www.videosite.example/albumplay/Fgp.html " << AddressVerdict::BadForm;
    QTest::newRow("a blank") << " " << AddressVerdict::BadForm;
}

void TestEpisodeScan::addressVerdict()
{
    QFETCH(QString, address);
    QFETCH(AddressVerdict, verdict);
    QCOMPARE(checkAddress(address), verdict);
}

// The markers are albumplay, listplay and programs/view. They are searched for in the whole
// address with case respected, not just in its path.
void TestEpisodeScan::videoLinks_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("isVideo");
    QTest::newRow("album") << "http://www.videosite.example/albumplay/x.html" << true;
    QTest::newRow("single page") << "http://www.videosite.example/programs/view/x/" << true;
    QTest::newRow("playlist") << "http://www.videosite.example/listplay/x.html" << true;
    // The path here is /go and the marker stands behind the question mark. A check that parsed the
    // address and looked at the path would answer false.
    QTest::newRow("marker only in the query") << "http://tv.videosite.example/go?to=listplay" << true;
    QTest::newRow("marker in the host") << "http://albumplay.videosite.example/" << true;
    QTest::newRow("other case") << "http://www.videosite.example/Programs/view/x/" << false;
    QTest::newRow("no marker") << "http://tv.videosite.example/news.html" << false;
    QTest::newRow("empty") << "" << false;
}

void TestEpisodeScan::videoLinks()
{
    QFETCH(QString, address);
    QFETCH(bool, isVideo);
    QCOMPARE(isVideoLink(address), isVideo);
}

// The address decides which scans run, whatever the page holds. The first three rows give the same
// page under three addresses: a series or playlist address yields title and kw rows, the plain
// .html address title rows alone.
void TestEpisodeScan::scanPage_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("page");
    QTest::addColumn<EpisodeRows>("rows");

    const auto episodes = SampleEpisodes();
    // With both scans on one page, an episode comes out twice, once under its title and once under
    // its kw. The two groups are not interleaved: the kw rows start after the last title row.
    QTest::newRow("series: title rows, then kw rows")
        << "http://www.videosite.example/albumplay/Fgp.html" << AlbumPage(episodes)
        << rowsOf(episodes, false) + rowsOf(episodes, true);
    QTest::newRow("playlist: title rows, then kw rows")
        << "http://www.videosite.example/listplay/pxN.html" << AlbumPage(episodes)
        << rowsOf(episodes, false) + rowsOf(episodes, true);
    QTest::newRow("other html page: title scan only")
        << "http://www.videosite.example/show/x.html" << AlbumPage(episodes) << rowsOf(episodes, false);

    // The link scan keeps the "/?" that follows the code in the href, so a link to
    // programs/view/Q/?fr=rec1 gives the code "Q/?". playerAddress() is tested below with a code
    // of that form.
    EpisodeRows links;
    for (const FixtureEpisode& e : episodes)
        links.append(EpisodeRow{e.title, e.code + QStringLiteral("/?"), e.itemId});
    QTest::newRow("single page: link scan, codes end in /?")
        << "http://www.videosite.example/programs/view/8CM7kuR4cG8/" << SinglePage(episodes) << links;
    // A single page that also carries the script objects of a series page.
    const QString mixed = SinglePage(episodes) + AlbumPage(episodes);
    // The page now holds matches for the title and kw scans too, yet the expected rows stay the
    // same, because the address asks for the link scan alone.
    QTest::newRow("single page with script objects: link scan only")
        << "http://www.videosite.example/programs/view/8CM7kuR4cG8/" << mixed << links;
    // Two rules meet here. The closing slash selects the link scan instead of the title scan, and
    // the word albumplay adds the kw scan, so link rows are followed by kw rows.
    QTest::newRow("single page address naming albumplay: link rows, then kw scan")
        << "http://www.videosite.example/programs/view/albumplay/" << mixed << links + rowsOf(episodes, true);

    // Breaks may stand between the fields, even U+2028, and inside the quoted values, where they
    // are kept as they are. The one item gives two rows that share code and item id, one from
    // title and one from kw.
    QTest::newRow("line breaks inside an item")
        << "http://www.videosite.example/albumplay/x.html"
        << QStringLiteral("iid:7,\r\n title:\"上集\n下集\",\u2028 kw:\"k\", icode:\"c\r\n1\"")
        << EpisodeRows{{QStringLiteral("上集\n下集"), QStringLiteral("c\r\n1"), QStringLiteral("7")},
                       {QStringLiteral("k"), QStringLiteral("c\r\n1"), QStringLiteral("7")}};
    // A page without any match is an ordinary result with no rows. It is not reported as an error.
    QTest::newRow("page without matches")
        << "http://www.videosite.example/albumplay/x.html" << QStringLiteral("<html>404 未找到</html>") << EpisodeRows{};
    // In this href the host's dots are replaced by X and Y, and the link is still found. Escaping
    // the dots in the link pattern would change which pages match and fail this row.
    QTest::newRow("host dots are wildcards in the link scan")
        << "http://www.videosite.example/programs/view/x/"
        << QStringLiteral("<li iid=\"5\"><div class=\"txt\"><h6><a title=\"T\" href=\"http://wwwXvideositeYexample/programs/view/Q/?fr=rec1\">")
        << EpisodeRows{{QStringLiteral("T"), QStringLiteral("Q/?"), QStringLiteral("5")}};
}

void TestEpisodeScan::scanPage()
{
    QFETCH(QString, address);
    QFETCH(QString, page);
    QFETCH(EpisodeRows, rows);
    // The qualified name is needed: inside this class a plain scanPage would find the test slot
    // instead of the function under test.
    const EpisodeRows found = korvani::scanPage(address, page);
    QVERIFY2(found == rows, qPrintable(QStringLiteral("found:\n%1\nexpected:\n%2").arg(describe(found), describe(rows))));
}

void TestEpisodeScan::jitAndInterpreterAgree_data()
{
    QTest::addColumn<int>("scan");
    QTest::addColumn<QByteArray>("page");
    const auto episodes = SampleEpisodes();
    // The pages are held as bytes, so that corpus files reach the matcher exactly as stored, even
    // where they are not valid UTF-8. The overlapping item offers two candidates for iid, title
    // and icode, where two engines could choose differently.
    QList<std::pair<QString, QByteArray>> pages = {
        {QStringLiteral("album"), AlbumPage(episodes).toUtf8()},
        {QStringLiteral("single"), SinglePage(episodes).toUtf8()},
        {QStringLiteral("album and single"), (AlbumPage(episodes) + SinglePage(episodes)).toUtf8()},
        {QStringLiteral("overlapping items"), QByteArrayLiteral("iid:1,iid:2,title:\"a\"title:\"b\",icode:\"\"kw:\"\"icode:\"x\"")},
        {QStringLiteral("small hostile page"), SmallHostileTitlePage()},
    };
    const QDir corpus(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../fuzz/corpus/scan_page"));
    const QStringList files = corpus.entryList(QDir::Files);
    // A wrong directory gives an empty list, and the corpus rows would vanish without a failure.
    // The lower limit on the number of files turns that into an error that names the path.
    QVERIFY2(files.size() >= 5, qPrintable(corpus.absolutePath()));
    for (const QString& name : files) {
        QFile file(corpus.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        pages.append({QStringLiteral("corpus ") + name, file.readAll()});
    }
    // Each page goes through all three scans, including those it was not made for, so finding
    // nothing is compared as well. The scan travels as an int and is cast back in the test.
    for (const auto& [name, page] : pages) {
        for (Scan scan : {Scan::Title, Scan::Link, Scan::Kw})
            QTest::addRow("%s, scan %d", qPrintable(name), static_cast<int>(scan)) << static_cast<int>(scan) << page;
    }
}

void TestEpisodeScan::jitAndInterpreterAgree()
{
    QFETCH(int, scan);
    QFETCH(QByteArray, page);
    const Scan which = static_cast<Scan>(scan);
    const EpisodeRows jit = runScan(which, page, PatternMatcher::Engine::Jit);
    // Both engines run through the same runScan(), so a difference here comes from the choice of
    // engine.
    QCOMPARE(jit, runScan(which, page, PatternMatcher::Engine::Interpreter));
    // The interpreter finishes every one of these pages within a generous limit.
    const std::optional<EpisodeRows> reference = InterpreterRows(which, page, 1000000);
    // An empty optional would mean there is no reference to compare with, so this has to be
    // checked before it is dereferenced below.
    QVERIFY(reference);
    QCOMPARE(jit, *reference);
    // Valid pages scanned without the engine's own UTF-8 check.
    const QString text = QString::fromUtf8(page);
    // fromUtf8() puts replacement characters where bytes are invalid, so such a page does not
    // survive the round trip and is left out. Comparing it would be wrong, since the converted
    // text differs from the original bytes.
    if (text.toUtf8() == page)
        QCOMPARE(runScan(which, Utf8Page(text)), jit);
}

// Each row carries its own time bound and a minimum size. The first row sets the size to 0, which
// switches that check off.
void TestEpisodeScan::hostilePageIsScannedQuickly_data()
{
    QTest::addColumn<int>("scan");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<qsizetype>("minBytes");
    QTest::addColumn<qint64>("boundMs");
    QTest::newRow("numbered starts, title") << static_cast<int>(Scan::Title) << NumberedHostileTitlePage() << qsizetype(0)
                                            << qint64(500);
    // About 30 ms in a release build; the bound leaves room for sanitizers.
    for (const HostileShape& shape : HostileShapes()) {
        QTest::addRow("2 MB, %s", shape.name) << static_cast<int>(shape.scan) << HostilePage(shape.scan)
                                               << qsizetype(1900000) << qint64(1000);
    }
}

void TestEpisodeScan::hostilePageIsScannedQuickly()
{
    QFETCH(int, scan);
    QFETCH(QByteArray, page);
    QFETCH(qsizetype, minBytes);
    QFETCH(qint64, boundMs);
    // This guards the samples themselves: if a generator began to make short pages, the scan would
    // be quick for the wrong reason and the time bound would prove nothing.
    QVERIFY(page.size() >= minBytes);
    // The conversion happens before the timer starts, so the bound covers scanning alone.
    const Utf8Page text(QString::fromUtf8(page));
    QElapsedTimer timer;
    // The first round scans raw bytes, the second the converted page. Both entry points have to
    // keep to the same bound.
    for (const bool converted : {false, true}) {
        timer.start();
        const EpisodeRows rows = converted ? runScan(static_cast<Scan>(scan), text) : runScan(static_cast<Scan>(scan), page);
        const qint64 elapsed = timer.elapsed();
        // The samples contain no complete match, so no row may come out of them, however many
        // promising starts they hold.
        QVERIFY(rows.isEmpty());
        QVERIFY2(elapsed < boundMs, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    }
}

// Text over its bound is treated in two ways. A title is cut at 1024 units and marked with "…",
// while a code or item id over 256 units drops its whole row, since a shortened one would be a
// different value.
void TestEpisodeScan::rowsAreBounded_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("page");
    QTest::addColumn<EpisodeRows>("rows");

    const QString album = QStringLiteral("http://www.videosite.example/albumplay/x.html");
    const QString single = QStringLiteral("http://www.videosite.example/programs/view/x/");
    // The item has no kw field, so the kw scan that an album address also runs finds nothing here.
    // Each item therefore gives at most one row.
    const auto item = [](const QString& id, const QString& title, const QString& code) {
        // The form of arg() with three values fills all places in one pass. A percent sign inside
        // a title would not be taken for another place, as it could be with chained calls.
        return QStringLiteral("{iid:%1,title:\"%2\",icode:\"%3\"}").arg(id, title, code);
    };
    const QString a1024(1024, QLatin1Char('a'));
    const QString a256(256, QLatin1Char('c'));

    QTest::newRow("title at the bound stays whole")
        << album << item(QStringLiteral("1"), a1024, QStringLiteral("X"))
        << EpisodeRows{{a1024, QStringLiteral("X"), QStringLiteral("1")}};
    // The title has 1026 units and comes out as the first 1024 plus the mark, 1025 in all: the
    // mark is added on top of the bound, not counted within it.
    QTest::newRow("title over the bound is cut and marked")
        << album << item(QStringLiteral("1"), a1024 + QStringLiteral("bc"), QStringLiteral("X"))
        << EpisodeRows{{a1024 + QStringLiteral("…"), QStringLiteral("X"), QStringLiteral("1")}};
    // The item id here is 256 letters, so this row also shows that an id need not be a number.
    QTest::newRow("code and item id at the bound are kept")
        << album << item(a256, QStringLiteral("t"), a256) << EpisodeRows{{QStringLiteral("t"), a256, a256}};
    // The first code has 257 units, one too many. Dropping its row must not end the scan, so the
    // second item still has to appear.
    QTest::newRow("row with an over-long code is dropped, the next kept")
        << album
        << item(QStringLiteral("1"), QStringLiteral("t1"), a256 + QLatin1Char('c')) +
               item(QStringLiteral("2"), QStringLiteral("t2"), QStringLiteral("Y"))
        << EpisodeRows{{QStringLiteral("t2"), QStringLiteral("Y"), QStringLiteral("2")}};
    QTest::newRow("row with an over-long item id is dropped")
        << album << item(a256 + QLatin1Char('1'), QStringLiteral("t"), QStringLiteral("X")) << EpisodeRows{};
    // The bounds count UTF-16 units, as the strings do, not the page's bytes.
    const QString wide1024(1024, QChar(0x4E2D));
    // This is 256 UTF-16 units but 768 bytes in UTF-8, so a bound that counted bytes would wrongly
    // drop it.
    const QString wide256(256, QChar(0x4E2D));
    // One character outside the basic plane takes two UTF-16 units and four UTF-8 bytes. The rows
    // below use it to tell characters, units and bytes apart.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    const QString a1022(1022, QLatin1Char('a'));
    QTest::newRow("title of wide characters is cut at the bound")
        << album << item(QStringLiteral("1"), wide1024 + QChar(0x6587), QStringLiteral("X"))
        << EpisodeRows{{wide1024 + QStringLiteral("…"), QStringLiteral("X"), QStringLiteral("1")}};
    // The title has 1022 + 1 + 2 = 1025 units, and the bound of 1024 falls between the halves of
    // the pair. The cut moves back to 1023, so the whole pair goes and no lone surrogate is left.
    QTest::newRow("title cut before a pair the bound would split")
        << album << item(QStringLiteral("1"), a1022 + QLatin1Char('a') + pair, QStringLiteral("X"))
        << EpisodeRows{{a1022 + QStringLiteral("a…"), QStringLiteral("X"), QStringLiteral("1")}};
    // Here 1022 + 2 is exactly 1024. The pair ends at the bound, so nothing is cut and no mark is
    // added.
    QTest::newRow("title ending in a pair at the bound stays whole")
        << album << item(QStringLiteral("1"), a1022 + pair, QStringLiteral("X"))
        << EpisodeRows{{a1022 + pair, QStringLiteral("X"), QStringLiteral("1")}};
    // 128 pairs are 256 units, just within the bound, although they take 512 bytes on the page.
    QTest::newRow("code and item id of wide characters at the bound are kept")
        << album << item(wide256, QStringLiteral("t"), pair.repeated(128))
        << EpisodeRows{{QStringLiteral("t"), pair.repeated(128), wide256}};
    // 128 pairs and one letter are 257 units but just 129 characters, so this row fails if the
    // bound counts characters.
    QTest::newRow("code of pairs over the bound is dropped")
        << album << item(QStringLiteral("1"), QStringLiteral("t"), pair.repeated(128) + QLatin1Char('c')) << EpisodeRows{};
    QTest::newRow("item id of wide characters over the bound is dropped")
        << album << item(wide256 + QChar(0x6587), QStringLiteral("t"), QStringLiteral("X")) << EpisodeRows{};
    // The address ends in a slash, so this id of 257 units comes through the link scan, which has
    // to apply the same bound as the script scans.
    QTest::newRow("link rows obey the same bounds")
        << single
        << QStringLiteral("<li iid=\"%1\"><div class=\"txt\"><h6><a title=\"T\" "
                          "href=\"http://www.videosite.example/programs/view/Q/?fr=rec1\">")
               .arg(a256 + QLatin1Char('1'))
        << EpisodeRows{};
}

void TestEpisodeScan::rowsAreBounded()
{
    QFETCH(QString, address);
    QFETCH(QString, page);
    QFETCH(EpisodeRows, rows);
    const EpisodeRows found = korvani::scanPage(address, page);
    QVERIFY2(found == rows, qPrintable(QStringLiteral("found:\n%1\nexpected:\n%2").arg(describe(found), describe(rows))));
}

void TestEpisodeScan::rowLimitCountsEveryScan()
{
    // Seven title rows, then three of the seven kw rows.
    const QString both = QStringLiteral("iid:1,title:\"t\",kw:\"k\",icode:\"c\"").repeated(7);
    ScanBounds bounds;
    bounds.maxRows = 10;
    const EpisodeRows capped = korvani::scanPage(QStringLiteral("http://www.videosite.example/albumplay/x.html"), both, bounds);
    // The limit holds for the joined list. Applied to each scan separately, a limit of 10 would
    // let all 14 rows through.
    QCOMPARE(capped.size(), 10);
    // Index 6 is the last title row and index 7 the first kw row, so the limit cuts from the end
    // and leaves the order of the scans alone.
    QCOMPARE(capped.at(6).title, QStringLiteral("t"));
    QCOMPARE(capped.at(7).title, QStringLiteral("k"));
}

// Joins rows from two pages, a row made by hand and a repeated page in one list, then checks that
// each row still reads its own text and that lookups by code follow every change of the list.
void TestEpisodeScan::rowsOfSeveralPagesKeepTheirOwnText()
{
    const QString album = QStringLiteral("http://www.videosite.example/albumplay/x.html");
    const auto item = [](const char* id, const QString& title, const char* code) {
        return QStringLiteral("{iid:%1,title:\"%2\",icode:\"%3\"}").arg(QLatin1String(id), title, QLatin1String(code));
    };
    // The 10000 blanks push this page's rows far from its start, while the rows of the second page
    // lie near theirs. A position read against the wrong page would give different text.
    const Utf8Page first(QString(10000, QLatin1Char(' ')) + item("1", QStringLiteral("第1集"), "A") +
                         item("2", QStringLiteral("第2集"), "B"));
    // The opening words take more bytes than characters, so byte and character positions differ
    // from the start. The title has 1025 units and is cut, so its text with the mark does not
    // stand on the page in that form.
    const Utf8Page second(QStringLiteral("<p>前言</p>") + item("3", QString(1025, QChar(0x4E2D)), "C"));
    EpisodeRows rows = korvani::scanPage(album, first);
    const EpisodeRows more = korvani::scanPage(album, second);
    rows += more;
    rows.append(EpisodeRow{QStringLiteral("手工"), QStringLiteral("D"), QStringLiteral("4")});
    // The same page object is scanned again, so its two rows appear at 0 and 1 and once more at 4
    // and 5.
    rows += korvani::scanPage(album, first);

    const EpisodeRows expected{{QStringLiteral("第1集"), QStringLiteral("A"), QStringLiteral("1")},
                               {QStringLiteral("第2集"), QStringLiteral("B"), QStringLiteral("2")},
                               {QString(1024, QChar(0x4E2D)) + QStringLiteral("…"), QStringLiteral("C"), QStringLiteral("3")},
                               {QStringLiteral("手工"), QStringLiteral("D"), QStringLiteral("4")},
                               {QStringLiteral("第1集"), QStringLiteral("A"), QStringLiteral("1")},
                               {QStringLiteral("第2集"), QStringLiteral("B"), QStringLiteral("2")}};
    QVERIFY2(rows == expected, qPrintable(describe(rows)));
    qsizetype i = 0;
    // Iterating and asking by index are two ways to the same row and have to agree for scanned,
    // cut and handmade rows alike.
    for (const EpisodeRow& row : rows) {
        QCOMPARE(row, expected.at(i));
        QCOMPARE(rows.title(i), row.title);
        QCOMPARE(rows.code(i), row.code);
        QCOMPARE(rows.itemId(i), row.itemId);
        ++i;
    }
    QCOMPARE(i, 6);
    // A code's rows, however the rows came in.
    using Found = QList<qsizetype>;
    QCOMPARE(rows.rowsWithCode("A"), (Found{0, 4}));
    QCOMPARE(rows.rowsWithCode("C"), Found{2});
    QCOMPARE(rows.rowsWithCode("D"), Found{3});
    QCOMPARE(rows.rowsWithCode("Z"), Found{});
    // No row here has an empty code, so the empty string finds nothing, just like the unknown "Z".
    QCOMPARE(rows.rowsWithCode(""), Found{});
    // The pages are shared, not copied: the first page counts once.
    const qsizetype pages = first.bytes().capacity() + second.bytes().capacity();
    // The first page alone is over 10000 bytes, so counting it twice would break the upper limit.
    // The 1000 bytes of room are also too few for a copy of the cut title, whose 1024 characters
    // take 3072 bytes.
    QVERIFY2(rows.pageBytes() >= pages && rows.pageBytes() < pages + 1000, qPrintable(QString::number(rows.pageBytes())));
    QVERIFY(rows != more);
    // Rows 0 to 2 stay: A, B and C. Appending the second page's row again puts another C at index
    // 3.
    rows.truncate(3);
    rows += more;
    // These codes were looked up before the list changed. An answer kept from then would still
    // name row 4 for A and row 3 for D.
    QCOMPARE(rows.rowsWithCode("A"), Found{0});
    QCOMPARE(rows.rowsWithCode("C"), (Found{2, 3}));
    QCOMPARE(rows.rowsWithCode("D"), Found{});
    rows.clear();
    QVERIFY(rows.isEmpty());
    // Clearing has to let go of the pages as well as the rows, or a long text would stay in memory
    // behind an empty list.
    QCOMPARE(rows.pageBytes(), 0);
    QCOMPARE(rows.rowsWithCode("A"), Found{});
}

void TestEpisodeScan::titleCutKeepsSurrogatePairs()
{
    const QString pair = QString::fromUcs4(U"\U0001F600");
    // "ab" and the pair make 4 units, and a cut at 3 would split the pair. The cut falls back to 2
    // units before the mark is added.
    QCOMPARE(boundedTitle(QStringLiteral("ab") + pair, 3), QStringLiteral("ab…"));
    // The same 4 units in another order: the cut at 3 now falls right behind the pair, so the pair
    // is kept.
    QCOMPARE(boundedTitle(QStringLiteral("a") + pair + QStringLiteral("b"), 3), QStringLiteral("a") + pair + QStringLiteral("…"));
    QCOMPARE(boundedTitle(QStringLiteral("abc"), 3), QStringLiteral("abc"));
}

void TestEpisodeScan::playerAddress()
{
    // The code goes into the address unchanged, with its "/?" and without percent encoding, in the
    // form the link scan returns it.
    QCOMPARE(korvani::playerAddress(QStringLiteral("AbC/?")),
             QStringLiteral("http://www.videosite.example/programs/view/popplayer.action?iid_code=AbC/?&playTimePos=0"));
    QCOMPARE(codeFromAddress(QStringLiteral("http://www.videosite.example/programs/view/8CM7kuR4cG8/")),
             QStringLiteral("8CM7kuR4cG8"));
    // The source follows the same endings as checkAddress(): a closing slash means the address
    // itself carries the code, .html means a row has to supply it, and a refused or empty address
    // plays nothing.
    QCOMPARE(playSourceFor(QStringLiteral("http://www.videosite.example/programs/view/8CM/")), PlaySource::FromAddress);
    QCOMPARE(playSourceFor(QStringLiteral("http://www.videosite.example/albumplay/x.html")), PlaySource::FromRow);
    QCOMPARE(playSourceFor(QStringLiteral("http://www.videosite.example/albumplay/x.HTML")), PlaySource::Nothing);
    QCOMPARE(playSourceFor(QString()), PlaySource::Nothing);
}

// The tests need no window, so the program runs with a core application and without a display. The
// .moc include belongs after the class, because its Q_OBJECT stands in a .cpp file.
QTEST_GUILESS_MAIN(TestEpisodeScan)
#include "tst_episodescan.moc"
