// The transport module as the window program loads it: it loads, fetches and
// drives transfers; anything else at its place is refused with the reason;
// and a program with no transport at all fails each fetch in the user's words
// instead of hanging. This test carries no transport of its own, and none
// lies beside it.

#include "common/SystemError.h"
#include "support/TestHttpServer.h"
#include "web/FetchFailure.h"
#include "web/FetchJob.h"
#include "web/HttpTransport.h"
#include "web/TransportLoader.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

#include <map>

using namespace korvani;
using namespace korvani::test;

namespace {

// The build passes the module's path in. It stays a byte string because dlopen takes the path as
// bytes.
const QByteArray kModule = KORVANI_TRANSPORT_MODULE;
// The host is never contacted: the test server acts as the proxy for every address and answers for
// this page.
const QString kPage = QStringLiteral("http://www.videosite.example/albumplay/a.html");

// The file a symbol of the process was loaded from.
QByteArray fileHolding(const void* symbol)
{
    // dladdr returns 0 on failure, unlike dlopen's neighbours that return 0 for success. The empty
    // result then fails the path check in moduleIsLoadedOrRefused() instead of passing for a
    // refused file.
    Dl_info info{};
    return dladdr(symbol, &info) != 0 && info.dli_fname ? QByteArray(info.dli_fname) : QByteArray();
}

} // namespace

// Qt Test runs initTestCase() once before the others and the rest in the order declared here, so
// the server and the folder are ready for all of them.
class TestTransportLoader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void moduleIsLoadedOrRefused_data();
    void moduleIsLoadedOrRefused();
    void moduleAnswersOnlyItsOwnInterfaceVersion();
    void loadedModuleFetches();
    void loadedModuleDrivesTransfers();
    void withoutTransportEveryFetchFails();

private:
    std::unique_ptr<TestHttpServer> m_server;
    QTemporaryDir m_folder;
};

void TestTransportLoader::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_server = std::make_unique<TestHttpServer>();
    m_server->becomeProxyForEverything();
    CannedResponse page;
    // The length of 5000 is checked again by the fetch, the transfer and the progress tests;
    // change them together.
    page.body = QByteArray(5000, 'x');
    m_server->setPage(kPage, page);
}

void TestTransportLoader::moduleIsLoadedOrRefused_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("reason");

    // The file bears a module's name but holds plain text, so the refusal must come from its
    // content. It is closed before use so that the text is on disk when the loader opens it.
    QFile text(m_folder.filePath(QStringLiteral("korvani-transport.so")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a module\n");
    text.close();

    QTest::newRow("the module") << kModule << true << QString();
    QTest::newRow("no such file") << m_folder.filePath(QStringLiteral("none.so")).toLocal8Bit() << false
                                  << QStringLiteral("No such file");
    QTest::newRow("not a module") << text.fileName().toLocal8Bit() << false << QStringLiteral("korvani-transport.so");
    // A genuine shared library, the one qVersion lives in, passes the system's loading and fails
    // only at the search for the entry. The two rows before it fail earlier, at the loading
    // itself.
    QTest::newRow("a library without the entry") << fileHolding(reinterpret_cast<const void*>(&qVersion)) << false
                                                  << QStringLiteral("has no transport entry");
}

void TestTransportLoader::moduleIsLoadedOrRefused()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, loads);
    QFETCH(QString, reason);
    // Guards the row whose path is looked up at run time: an empty path would be refused too, but
    // for another reason.
    QVERIFY(!path.isEmpty());

    QString failure;
    const TransportEntry* const entry = loadTransportModule(path, &failure);
    QCOMPARE(entry != nullptr, loads);
    if (loads) {
        QVERIFY(entry->makeEngine && entry->fetch);
        QVERIFY(failure.isEmpty());
    } else {
        // Only a fragment is compared, since the loader's own wording and the full path around it
        // differ between systems.
        QVERIFY2(failure.contains(reason), qPrintable(failure));
    }
}

void TestTransportLoader::moduleAnswersOnlyItsOwnInterfaceVersion()
{
    // Opened by hand, past loadTransportModule(), so that the entry function can be asked for
    // versions the loader would not ask for. RTLD_NOW makes unresolved symbols fail here and not
    // at a later call.
    void* const module = dlopen(kModule.constData(), RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(module, dlerror());
    const auto entry = reinterpret_cast<KorvaniTransportEntryFunction>(dlsym(module, "korvani_transport_entry"));
    QVERIFY(entry);
    QVERIFY(entry(kTransportInterfaceVersion) != nullptr);
    // The match must be exact: the version above and version 0 both get null, so a program and a
    // module built for different interfaces never share a table of functions.
    QCOMPARE(entry(kTransportInterfaceVersion + 1), nullptr);
    QCOMPARE(entry(0), nullptr);
}

void TestTransportLoader::loadedModuleFetches()
{
    QString failure;
    const TransportEntry* const transport = loadTransportModule(kModule, &failure);
    QVERIFY2(transport, qPrintable(failure));

    const TransferResult page = transport->fetch(kPage, QStringLiteral("GET"), QString(), defaultTransportLimits());
    QVERIFY2(page.failure.isEmpty(), qPrintable(page.failure));
    QCOMPARE(page.body, QByteArray(5000, 'x'));

    // Failures come back as the user's message, never as an exception.
    const QString ftp = QStringLiteral("ftp://www.videosite.example/a.html");
    const TransferResult refused = transport->fetch(ftp, QStringLiteral("GET"), QString(), defaultTransportLimits());
    QVERIFY(refused.body.isEmpty());
    // The expected text is built by the program's own function, so this checks the kind of failure
    // and the address, not a fixed wording.
    QCOMPARE(refused.failure, fetchFailureMessage(FetchFailureKind::RefusedScheme, ftp));
}

void TestTransportLoader::loadedModuleDrivesTransfers()
{
    QString failure;
    const TransportEntry* const transport = loadTransportModule(kModule, &failure);
    QVERIFY2(transport, qPrintable(failure));
    const std::unique_ptr<TransferEngine> engine = transport->makeEngine(&failure);
    QVERIFY2(engine, qPrintable(failure));

    qint64 lastReceived = 0;
    const auto progress = [&lastReceived](qint64 received, qint64) { lastReceived = received; };
    // The caller chooses the id. An empty return means the transfer has begun and its outcome will
    // come through runOnce(); a refusal, as for id 3 below, is returned at once.
    QCOMPARE(engine->start(1, kPage, QStringLiteral("GET"), QString(), defaultTransportLimits(), progress), QString());
    QCOMPARE(engine->start(2, kPage, QStringLiteral("GET"), QString(), defaultTransportLimits(), {}), QString());
    const QString file = QStringLiteral("file:///etc/passwd");
    QCOMPARE(engine->start(3, file, QStringLiteral("GET"), QString(), defaultTransportLimits(), {}),
             fetchFailureMessage(FetchFailureKind::RefusedScheme, file));
    // Cancelled before the first runOnce(), so transfer 2 has had no round in which to finish.
    engine->cancel(2);

    std::map<quint64, TransferResult> finished;
    const auto record = [&finished](quint64 id, TransferResult result) { finished[id] = std::move(result); };
    // Ends as soon as transfer 1 is reported. The limit keeps a stuck transfer from hanging the
    // test: 500 rounds of at most 20 ms waiting are about 10 seconds.
    for (int round = 0; round < 500 && !finished.contains(1); ++round)
        engine->runOnce(record, std::chrono::milliseconds(20));
    // These extra rounds give a wrongly kept transfer 2 or 3 the time to be reported; without them
    // the count at the end would prove little.
    for (int round = 0; round < 5; ++round)
        engine->runOnce(record, std::chrono::milliseconds(20));
    // Checked first because finished[1] would otherwise insert an empty result, whose missing
    // failure text would look like success.
    QVERIFY(finished.contains(1));
    QVERIFY2(finished[1].failure.isEmpty(), qPrintable(finished[1].failure));
    QCOMPARE(finished[1].body.size(), 5000);
    QCOMPARE(lastReceived, 5000);
    // Neither the cancelled transfer nor the one that never started is ever reported.
    QCOMPARE(finished.size(), std::size_t{1});
}

// The earlier tests did load the module, but by its explicit path. transportEntry() looks for the
// program's own transport and must still find none.
void TestTransportLoader::withoutTransportEveryFetchFails()
{
    QString failure;
    QCOMPARE(transportEntry(&failure), nullptr);
    QVERIFY2(failure.contains(QString::fromLatin1(kTransportModuleName)), qPrintable(failure));

    const QString cannotStart = fetchFailureMessage(FetchFailureKind::CannotStart, kPage);
    // The second round shows that a failed loading leaves the fetching able to answer: the next
    // job must fail in the same way and not wait forever.
    for (int attempt = 0; attempt < 2; ++attempt) {
        FetchJob job;
        QSignalSpy failed(&job, &FetchJob::failed);
        QSignalSpy succeeded(&job, &FetchJob::succeeded);
        job.start(kPage, QStringLiteral("GET"), QString(), QStringLiteral("UTF-8"));
        QVERIFY(job.isRunning());
        QCOMPARE(failed.count(), 0); // posted, never emitted inside start()
        // The event loop has to turn for the posted failure to arrive; the generous limit matters
        // only if it never does.
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
        QCOMPARE(failed.at(0).at(0).toString(), cannotStart);
        QCOMPARE(succeeded.count(), 0);
        QVERIFY(!job.isRunning());
    }
    // The blocking call has no signal to report with, so the same message must arrive as a
    // SystemError. QFAIL covers the case of a normal return.
    try {
        fetchBody(kPage, QStringLiteral("GET"), QString());
        QFAIL("fetched without a transport");
    } catch (const SystemError& error) {
        QCOMPARE(error.text(), cannotStart);
    }
}

// Needs an event loop for the posted signals but no display, so the main function made here uses
// QCoreApplication.
QTEST_GUILESS_MAIN(TestTransportLoader)
#include "tst_transportloader.moc"
