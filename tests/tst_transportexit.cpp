// The program quits while the fetch thread is still loading the transport (a
// cold disk, twenty libraries): the exit waits for the loading to end and for
// the thread to stop, however short its grace, instead of leaving the thread
// to set libraries up while the process tears itself down. A transport of
// the test's own stands in, slow to load.

#include "web/FetchJob.h"
#include "web/FetchWorker.h"
#include "web/TransportLoader.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace korvani;
using namespace std::chrono_literals;

namespace {

// Twenty times the stop's grace below: how long the loading lasts against
// that grace is the very thing tested, so here a fixed time is the point.
constexpr auto kLoadingTime = 400ms;
constexpr auto kStopGrace = 20ms;

std::atomic<bool> loadingBegan{false};
std::atomic<bool> engineMade{false};
std::atomic<bool> engineGone{false};
std::atomic<int> engineRounds{0};

// Waits as an engine does: until woken or until its longest wait has passed.
class IdleEngine final : public TransferEngine {
public:
    ~IdleEngine() override { engineGone = true; }
    QString start(quint64, const QString&, const QString&, const QString&, const TransportLimits&, Progress) override
    {
        return QString();
    }
    void cancel(quint64) override {}
    void runOnce(const Finished&, std::chrono::milliseconds longest) override
    {
        ++engineRounds;
        std::unique_lock lock(m_mutex);
        m_woken.wait_for(lock, longest, [this] { return m_wakeUp; });
        m_wakeUp = false;
    }
    void wakeUp() override
    {
        std::lock_guard lock(m_mutex);
        m_wakeUp = true;
        m_woken.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_wakeUp = false;
};

std::unique_ptr<TransferEngine> makeSlowly(QString*)
{
    loadingBegan = true;
    std::this_thread::sleep_for(kLoadingTime);
    engineMade = true;
    return std::make_unique<IdleEngine>();
}

TransferResult neverFetch(const QString&, const QString&, const QString&, const TransportLimits&)
{
    return {QByteArray(), QStringLiteral("not in this test")};
}

const TransportEntry kSlowTransport{&makeSlowly, &neverFetch};

} // namespace

class TestTransportExit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { useBuiltInTransport(&kSlowTransport); }
    void stopWaitsOutTheTransportsLoading();
};

void TestTransportExit::stopWaitsOutTheTransportsLoading()
{
    FetchJob job;
    job.start(QStringLiteral("http://www.videosite.example/albumplay/a.html"), QStringLiteral("GET"), QString(),
              QStringLiteral("UTF-8"));
    QTRY_VERIFY_WITH_TIMEOUT(loadingBegan, 10000);
    QVERIFY(!engineMade);

    QElapsedTimer waited;
    waited.start();
    QVERIFY(FetchWorker::instance()->stop(kStopGrace));
    QVERIFY(engineMade);
    // The thread stopped right after the loading, its engine released, and
    // the request queued meanwhile never run.
    QVERIFY(engineGone);
    QCOMPARE(engineRounds.load(), 0);
    QVERIFY(waited.elapsed() < std::chrono::duration_cast<std::chrono::milliseconds>(kLoadingTime).count() + 2000);
}

QTEST_GUILESS_MAIN(TestTransportExit)
#include "tst_transportexit.moc"
