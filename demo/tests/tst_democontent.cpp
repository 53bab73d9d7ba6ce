// The demo site's pages, read the way the program reads them: decoded as
// GB2312 and scanned with the program's own scans.

#include "DemoContent.h"

#include "app/ChannelBrowser.h"
#include "common/Hosts.h"
#include "episodes/AddressRules.h"
#include "episodes/PlayerAddress.h"
#include "common/Product.h"
#include "episodes/EpisodeScan.h"
#include "web/PageRequest.h"

#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <algorithm>

using namespace korvani;

namespace {

// Passes the length along, so the view need not end in a zero byte.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// For the video site's pages only; the maker's pages are UTF-8 and are read without this.
QString Decoded(const demo::Reply& reply)
{
    return DecodeBytes(QByteArray::fromStdString(reply.body), kVideoPageCharset);
}

// What one anchor does when clicked, as far as these tests need it.
struct Link {
    QString address;
    bool newWindow;
};

// Every <a> of a page with the address it opens, and whether it opens it in
// a new window (target="_blank" or an onclick window.open).
QVector<Link> Links(const QString& page)
{
    // The whitespace after "<a" keeps out other tags that start with the same letter, such as
    // <article>. A tag is taken to end at the first '>', so an attribute value must not contain
    // one.
    static const QRegularExpression anchor(QStringLiteral("<a\\s[^>]*>"));
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    static const QRegularExpression open(QStringLiteral("onclick=\"window\\.open\\('([^']*)'"));
    QVector<Link> links;
    for (auto it = anchor.globalMatch(page); it.hasNext();) {
        const QString tag = it.next().captured();
        // The onclick address is looked for first and wins over the href. An anchor with neither
        // gives an empty address.
        const auto opened = open.match(tag);
        if (opened.hasMatch())
            links.push_back({opened.captured(1), true});
        else
            links.push_back({href.match(tag).captured(1), tag.contains(QStringLiteral("target=\"_blank\""))});
    }
    return links;
}

} // namespace

// Asks for pages through demo::ServeAddress directly, with no server or socket, and reads them
// with the program's scans. QtTest runs each private slot as a test; a slot named with the suffix
// _data instead fills the table of rows for the test of the same name, which then runs once per
// row.
class TestDemoContent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void channelHostsMatchTheProgram();
    void channelPagesOpenVideosInNewWindows();
    void everyChannelVideoYieldsPlayableRows();
    void albumRowsCarryEpisodeTitlesAndKeywords();
    void singlePageCodesKeepTheirQueryMark();
    void largeAlbum();
    void growingAlbum_data();
    void growingAlbum();
    void hugeAlbum();
    void makerAndUpdatePages_data();
    void makerAndUpdatePages();
    void unservedAddressesAreNotFound_data();
    void unservedAddressesAreNotFound();
    void splitTarget_data();
    void splitTarget();
    void clipHasVideoAndSoundAndItsIndexFirst();
};

// Compares the addresses the site serves with the program's own tables, so an address added to or
// removed from just one side fails here.
void TestDemoContent::channelHostsMatchTheProgram()
{
    QStringList expected;
    // Empty entries in the tab table name no page and are left out.
    for (const QString& address : kChannelTabAddresses) {
        if (!address.isEmpty())
            expected << address;
    }
    for (const QString& address : kSubCategoryAddresses)
        expected << address;
    QStringList served;
    for (const std::string& address : demo::ChannelAddresses())
        served << Q(address);
    // Only the order is evened out: the lists must still match in length, so a duplicate on one
    // side fails too.
    expected.sort();
    served.sort();
    QCOMPARE(served, expected);
}

// Asks for every channel page and checks where its links lead and how they open.
void TestDemoContent::channelPagesOpenVideosInNewWindows()
{
    for (const std::string& address : demo::ChannelAddresses()) {
        const demo::Reply reply = demo::ServeAddress(address);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.contentType, std::string("text/html; charset=gb2312"));
        const QVector<Link> links = Links(Decoded(reply));
        QVERIFY2(links.size() >= 10, address.c_str());

        int video = 0;
        const QString channelHost = QUrl(Q(address)).host();
        for (const Link& link : links) {
            QVERIFY2(link.newWindow, qPrintable(link.address));
            if (isVideoLink(link.address)) {
                ++video;
            } else {
                // The rest stay on the channel's own host and are served too.
                QCOMPARE(QUrl(link.address).host(), channelHost);
                QCOMPARE(demo::ServeAddress(link.address.toStdString()).status, 200);
            }
        }
        // At least two thirds of the links are videos, in whole numbers, but not all of them. With
        // 12 links, 8 videos pass (24 >= 24), 7 fail (21 < 24) and 12 fail the second condition.
        QVERIFY2(video * 3 >= links.size() * 2 && video < links.size(), address.c_str());
        // Both ways of opening a window are used on every page.
        const QString page = Decoded(reply);
        // Links() folds both ways into one flag, so the loop above would also pass on a page that
        // used just one of them.
        QVERIFY(page.contains(QStringLiteral("target=\"_blank\"")));
        QVERIFY(page.contains(QStringLiteral("window.open('")));
    }
}

// The path the program takes from a channel page: load the linked page,
// scan it, and open the player page of each row's code.
void TestDemoContent::everyChannelVideoYieldsPlayableRows()
{
    int pages = 0;
    for (const std::string& channel : demo::ChannelAddresses()) {
        for (const Link& link : Links(Decoded(demo::ServeAddress(channel)))) {
            if (!isVideoLink(link.address))
                continue;
            const demo::Reply reply = demo::ServeAddress(link.address.toStdString());
            QCOMPARE(reply.status, 200);
            QCOMPARE(reply.contentType, std::string("text/html; charset=gb2312"));
            const QString text = Decoded(reply);
            // A replacement character would mean that some bytes of the page are not valid in the
            // charset the program decodes it with.
            QVERIFY2(!text.contains(QChar::ReplacementCharacter), qPrintable(link.address));
            const EpisodeRows rows = scanPage(link.address, text);
            QVERIFY2(rows.size() >= 3, qPrintable(link.address));
            for (const EpisodeRow& row : rows) {
                QVERIFY(!row.title.isEmpty());
                // A full round trip: the code goes into a player address, through the query
                // parsing, and must appear unchanged in the page. That includes codes from single
                // programme pages, which end in "/?".
                const demo::Reply player = demo::ServeAddress(playerAddress(row.code).toStdString());
                QCOMPARE(player.status, 200);
                QVERIFY2(Decoded(player).contains(QStringLiteral("正在播放 ") + row.code), qPrintable(row.code));
            }
            ++pages;
        }
    }
    // Without this count the test would also pass if no channel link were recognised as a video.
    QVERIFY(pages > 100);
}

// Uses the same code for an album and a playlist, and checks that the two scans of a page describe
// the same episodes in the same order.
void TestDemoContent::albumRowsCarryEpisodeTitlesAndKeywords()
{
    for (const QString& kind : {QStringLiteral("albumplay"), QStringLiteral("listplay")}) {
        const QString address = QStringLiteral("http://www.videosite.example/%1/FgpMiUUsazU.html").arg(kind);
        const demo::Reply reply = demo::ServeAddress(address.toStdString());
        QCOMPARE(reply.status, 200);
        // Declared both in the header and in the page itself.
        QVERIFY(reply.body.find("charset=gb2312\"") != std::string::npos);
        const QString text = Decoded(reply);
        const EpisodeRows titleRows = runScan(Scan::Title, text.toUtf8());
        const EpisodeRows kwRows = runScan(Scan::Kw, text.toUtf8());
        // Covers both kinds: an album has 3 to 8 episodes, a playlist 4 to 9.
        QVERIFY(titleRows.size() >= 3 && titleRows.size() <= 9);
        QCOMPARE(kwRows.size(), titleRows.size());
        // scanPage puts all title rows first and the kw rows after them; the large and huge album
        // tests count on that order.
        QCOMPARE(scanPage(address, text), titleRows + kwRows);
        for (qsizetype i = 0; i < titleRows.size(); ++i) {
            // Row i of both scans comes from the same script object, so the codes agree while the
            // texts differ.
            QCOMPARE(kwRows[i].code, titleRows[i].code);
            QCOMPARE(titleRows[i].code.size(), 11);
            QVERIFY(titleRows[i].itemId.toLongLong() > 0);
            QVERIFY(titleRows[i].title != kwRows[i].title);
        }
        // Only album titles carry a number. Index 1 is the second episode, since numbering starts
        // at 1.
        if (kind == QStringLiteral("albumplay"))
            QVERIFY(titleRows[1].title.startsWith(QStringLiteral("第2集 ")));
        // Same address, same page; another code, another page.
        QCOMPARE(demo::ServeAddress(address.toStdString()).body, reply.body);
        // QString::replace changes the string it is called on, hence the copy; the code becomes
        // "GfpMiUUsazU".
        QVERIFY(demo::ServeAddress(QString(address).replace(QStringLiteral("Fg"), QStringLiteral("Gf")).toStdString())
                    .body != reply.body);
    }
}

void TestDemoContent::singlePageCodesKeepTheirQueryMark()
{
    const QString address = QStringLiteral("http://www.videosite.example/programs/view/8CM7kuR4cG8/");
    const EpisodeRows rows = scanPage(address, Decoded(demo::ServeAddress(address.toStdString())));
    // The programme itself plus at least three related ones.
    QVERIFY(rows.size() >= 4);
    // The page links to "/programs/view/8CM7kuR4cG8/?fr=rec1", and the scan keeps the "/?" as part
    // of the code. The first row is the page's own programme.
    QCOMPARE(rows.first().code, QStringLiteral("8CM7kuR4cG8/?"));
    for (const EpisodeRow& row : rows)
        QVERIFY(row.code.endsWith(QStringLiteral("/?")));
}

// `gained` counts whole periods of ten seconds: 9 seconds give 0, 25 give 2 and 305 give 30.
void TestDemoContent::growingAlbum_data()
{
    QTest::addColumn<QString>("album");
    QTest::addColumn<long>("seconds");
    QTest::addColumn<int>("gained");
    const QString growing = QStringLiteral("http://www.videosite.example/albumplay/FgpMiUUsazU.html");
    // The L suffix is needed: a value's type must match its column exactly, and the seconds column
    // is long.
    QTest::newRow("at the start") << growing << 0L << 0;
    QTest::newRow("within the first period") << growing << 9L << 0;
    QTest::newRow("after two and a half periods") << growing << 25L << 2;
    QTest::newRow("after many periods") << growing << 305L << 30;
    // Here the clock has run for two periods as well, but the options name a different album.
    QTest::newRow("another album stays") << QStringLiteral("http://www.videosite.example/albumplay/Other.html") << 25L
                                         << 0;
}

void TestDemoContent::growingAlbum()
{
    QFETCH(QString, album);
    QFETCH(long, seconds);
    QFETCH(int, gained);
    demo::SiteOptions options;
    options.growingAlbum = "FgpMiUUsazU";
    options.growEverySeconds = 10;
    options.secondsRunning = seconds;
    // The album without any growth, from default options, is the baseline for the grown one.
    const EpisodeRows before = runScan(Scan::Title, Decoded(demo::ServeAddress(album.toStdString())).toUtf8());
    const EpisodeRows after = runScan(Scan::Title, Decoded(demo::ServeAddress(album.toStdString(), options)).toUtf8());
    QCOMPARE(after.size(), before.size() + gained);
    // As the program reads the page: decoded straight to UTF-8, both scans.
    const demo::Reply grown = demo::ServeAddress(album.toStdString(), options);
    const EpisodeRows read = scanPage(album, Utf8Page::decoded(QByteArray::fromStdString(grown.body), QStringLiteral("GB2312")));
    // Each episode gives one title row and one kw row, while `after` holds title rows only.
    QCOMPARE(read.size(), 2 * after.size());
    // The episodes it had stay as they were; the new ones number on.
    for (qsizetype i = 0; i < before.size(); ++i)
        QCOMPARE(after[i], before[i]);
    // Index i holds episode i + 1: if the album had 5 episodes, the first new row has index 5 and
    // its title starts with "第6集". Its code must also differ from those of all other episodes.
    for (qsizetype i = before.size(); i < after.size(); ++i) {
        QVERIFY(after[i].title.startsWith(QStringLiteral("第%1集").arg(i + 1)));
        QVERIFY(after.rowsWithCode(after[i].code.toUtf8()).size() == 1);
    }
}

// A page of about two megabytes whose bulk is text the scans have to pass over.
void TestDemoContent::largeAlbum()
{
    const demo::Reply reply = demo::ServeAddress(demo::kLargeAlbumAddress);
    QCOMPARE(reply.status, 200);
    // The size follows from 2000 episodes with 33 sentences each, so changing either number or the
    // sentence texts can move it out of this range.
    QVERIFY(reply.body.size() > 1'800'000 && reply.body.size() < 2'400'000);
    const QString address = Q(demo::kLargeAlbumAddress);
    const EpisodeRows rows = scanPage(address, Decoded(reply));
    QCOMPARE(rows.size(), 4000); // title rows, then kw rows
    // Row 1999 is the last title row. All titles share the album's name, so swapping the number in
    // the first title must give the last one.
    QCOMPARE(rows[1999].title, QString(rows[0].title).replace(QStringLiteral("第1集"), QStringLiteral("第2000集")));
}

// A page with few words per episode but 50000 episodes, each listed by both scans.
void TestDemoContent::hugeAlbum()
{
    const demo::Reply reply = demo::ServeAddress(demo::kHugeAlbumAddress);
    QCOMPARE(reply.status, 200);
    const EpisodeRows rows = scanPage(Q(demo::kHugeAlbumAddress), Decoded(reply));
    QCOMPARE(rows.size(), 100000); // the most a page may list
    // Index 49999 is the last title row.
    QCOMPARE(rows.title(49999), rows.title(0).replace(QStringLiteral("第1集"), QStringLiteral("第50000集")));
    // Index 50000 is the first kw row, which belongs to episode 1 again and so shares its code
    // with row 0.
    QCOMPARE(rows.code(50000), rows.code(0));
}

// An empty version means the site's default options, so the first row also pins the default
// version, 1.1.
void TestDemoContent::makerAndUpdatePages_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("expected");

    QTest::newRow("update page, default version") << kUpdateInfoPage << QString()
                                                  << QStringLiteral("Korvani无广告播放器###1.1###");
    // The same page with a version set: only the field between the ### marks changes.
    QTest::newRow("update page, published version") << kUpdateInfoPage << QStringLiteral("1.2")
                                                    << QStringLiteral("Korvani无广告播放器###1.2###");
    QTest::newRow("update address")
        << kUpdateInfoPage << QString()
        << QStringLiteral("Korvani无广告更新地址###http://www.trelvane.example/download.html###");
    QTest::newRow("start page") << kStartPage << QString() << QStringLiteral("/albumplay/");
    QTest::newRow("advert strip") << kAdvertPage << QString() << QStringLiteral("height:75px");
    QTest::newRow("maker home") << kMakerHomePage << QString() << QStringLiteral("/download.html");
    QTest::newRow("download page") << QStringLiteral("http://www.trelvane.example/download.html")
                                   << QStringLiteral("1.2") << QStringLiteral("Korvani 1.2");
}

void TestDemoContent::makerAndUpdatePages()
{
    QFETCH(QString, address);
    QFETCH(QString, version);
    QFETCH(QString, expected);
    demo::SiteOptions options;
    // Setting an empty string would replace the default version, so the field is left alone in
    // that case.
    if (!version.isEmpty())
        options.publishedVersion = version.toStdString();
    const demo::Reply reply = demo::ServeAddress(address.toStdString(), options);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.contentType, std::string("text/html; charset=utf-8"));
    // These pages are UTF-8, which fromStdString expects, so they do not go through Decoded.
    QVERIFY2(QString::fromStdString(reply.body).contains(expected), qPrintable(expected));
}

// Most rows are close to an address that is served, so that each one differs in the detail that
// must make it fail.
void TestDemoContent::unservedAddressesAreNotFound_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("unknown path") << QStringLiteral("http://www.videosite.example/nothing.html");
    QTest::newRow("climbing out") << QStringLiteral("http://www.videosite.example/../../etc/passwd");
    // The slashes are percent-encoded, so the path has no plain "../" to notice.
    QTest::newRow("encoded climb") << QStringLiteral("http://www.videosite.example/albumplay/..%2F..%2Fetc.html");
    QTest::newRow("code with a dot") << QStringLiteral("http://www.videosite.example/albumplay/a.b.html");
    // PlayerPage answers with NotFound when the query has no iid_code.
    QTest::newRow("player without code") << QStringLiteral("http://www.videosite.example/programs/view/popplayer.action");
    QTest::newRow("album on a channel host") << QStringLiteral("http://tv.videosite.example/albumplay/FgpMiUUsazU.html");
    QTest::newRow("clip on another host") << QStringLiteral("http://tv.videosite.example/media/clip.webm");
    QTest::newRow("unknown host") << QStringLiteral("http://elsewhere.example/");
    QTest::newRow("news without number") << QStringLiteral("http://tv.videosite.example/news/x.html");
}

void TestDemoContent::unservedAddressesAreNotFound()
{
    QFETCH(QString, address);
    QCOMPARE(demo::ServeAddress(address.toStdString()).status, 404);
}

// Two inputs, the request target and the Host header, and the four parts expected from them.
void TestDemoContent::splitTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("hostHeader");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("address");

    // A target with its own host wins over the Host header. The host comes out in lower case, both
    // alone and within the address.
    QTest::newRow("absolute form") << "http://TV.videosite.example/news/1.html?a=b" << "ignored"
                                   << "tv.videosite.example" << "/news/1.html" << "a=b"
                                   << "http://tv.videosite.example/news/1.html?a=b";
    // The port is dropped and the missing path becomes "/", in the path and in the address alike.
    QTest::newRow("absolute form with port, no path") << "http://weblog.example:80" << ""
                                                      << "weblog.example" << "/" << "" << "http://weblog.example/";
    // With only a path in the target, the host comes from the Host header, again without its port.
    QTest::newRow("origin form") << "/top/" << "www.videosite.example:8080" << "www.videosite.example" << "/top/"
                                 << "" << "http://www.videosite.example/top/";
    // The query starts at the first '?'; a later one is ordinary text within it.
    QTest::newRow("second question mark stays in the query")
        << "/programs/view/popplayer.action?iid_code=AB/?&playTimePos=0" << "www.videosite.example"
        << "www.videosite.example" << "/programs/view/popplayer.action" << "iid_code=AB/?&playTimePos=0"
        << "http://www.videosite.example/programs/view/popplayer.action?iid_code=AB/?&playTimePos=0";
}

void TestDemoContent::splitTarget()
{
    QFETCH(QString, target);
    QFETCH(QString, hostHeader);
    const demo::Target split = demo::SplitTarget(target.toStdString(), hostHeader.toStdString());
    // QTEST compares with the named column of the current row, so only the inputs are fetched
    // above.
    QTEST(Q(split.host), "host");
    QTEST(Q(split.path), "path");
    QTEST(Q(split.query), "query");
    QTEST(Q(split.address), "address");
}

void TestDemoContent::clipHasVideoAndSoundAndItsIndexFirst()
{
    const demo::Reply reply = demo::ServeAddress("http://www.videosite.example/media/clip.webm");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.contentType, std::string("video/webm"));
    const std::string& clip = reply.body;
    // A WebM file (EBML header, doctype webm) whose tracks are a video and a
    // sound track of the codecs WebM allows.
    QVERIFY(clip.compare(0, 4, "\x1A\x45\xDF\xA3") == 0);
    // A missing "webm" fails here as well, because npos is the largest value of its type.
    QVERIFY(clip.find("webm") < 64);
    QVERIFY(clip.find("V_VP8") != std::string::npos || clip.find("V_VP9") != std::string::npos);
    QVERIFY(clip.find("A_OPUS") != std::string::npos || clip.find("A_VORBIS") != std::string::npos);
    // The seek index (Cues) before the first cluster: a seek as the metadata
    // arrives then needs no second request for the file's tail.
    const std::size_t firstCluster = clip.find("\x1F\x43\xB6\x75");
    // Searched from the end, so that an index behind the clusters would be found. The same four
    // bytes can also occur earlier, in the seek head that lists where elements lie.
    const std::size_t lastCues = clip.rfind("\x1C\x53\xBB\x6B");
    // Needed before the comparison: with no cluster at all, firstCluster would be npos and any
    // index position would count as lying before it.
    QVERIFY(firstCluster != std::string::npos && lastCues != std::string::npos);
    QVERIFY2(lastCues < firstCluster, "the seek index follows the clusters");
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDemoContent)
#include "tst_democontent.moc"
