#pragma once
// The one thread that runs every asynchronous fetch of the process. It drives
// the transport's engine, so any number of transfers share it, and a cancel
// or a new request wakes it at once instead of waiting for the engine's next
// timer. The transport is loaded here, by the first fetch, off the UI thread.
// Finished bodies are decoded (and post-processed) here too, so the UI thread
// only receives the outcome.
//
// At exit the thread is told to stop and given a moment to release its
// handles; it is joined once it has stopped, and left behind only if it has
// not, so a stalled peer cannot hold the process.

#include "web/HttpTransport.h"
#include "web/TransferEngine.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace korvani {

// The way back from the worker to one object on the UI thread. The object
// detaches itself before it dies, so the worker never posts to a dead one.
class FetchDelivery {
public:
    explicit FetchDelivery(QObject* target) : m_target(target) {}

    template <typename Function>
    void post(Function&& function)
    {
        std::lock_guard lock(m_mutex);
        if (m_target)
            QMetaObject::invokeMethod(m_target, std::forward<Function>(function), Qt::QueuedConnection);
    }
    void detach()
    {
        std::lock_guard lock(m_mutex);
        m_target = nullptr;
    }

private:
    std::mutex m_mutex;
    QObject* m_target;
};

// What the worker reports; `generation` lets the receiver drop an outcome
// that a later cancel or start made stale.
struct FetchReport {
    virtual ~FetchReport() = default;
    virtual void progress(quint64 generation, qint64 received, qint64 total) = 0;
    virtual void succeeded(quint64 generation, const QString& text, const QVariant& processed, int httpStatus) = 0;
    virtual void failed(quint64 generation, const QString& message) = 0;
};

struct FetchTask {
    quint64 id = 0;
    quint64 generation = 0;
    QString address;
    QString method;
    QString body;
    TransportLimits limits;
    TransferEngine::Progress progress;
    QString charset;
    // Runs on the worker over the decoded text; must be thread-safe.
    std::function<QVariant(const QString& text)> postProcess;
    // Or, instead of decoding here, runs over the body as it came; thread-safe too.
    std::function<QVariant(const QByteArray& body, const QString& charset)> bodyProcess;
    std::shared_ptr<FetchDelivery> delivery;
    // Called on the UI thread through `delivery`; outlives the post because
    // the target object owns it.
    FetchReport* report = nullptr;
};

class FetchWorker : public std::enable_shared_from_this<FetchWorker> {
public:
    // The process's worker, started on first use.
    static std::shared_ptr<FetchWorker> instance();

    ~FetchWorker();
    FetchWorker(const FetchWorker&) = delete;
    FetchWorker& operator=(const FetchWorker&) = delete;

    // Both return at once and may be called from any thread.
    quint64 nextTaskId();
    void submit(std::unique_ptr<FetchTask> task);
    void cancel(quint64 taskId);

    // Asks the thread to end and waits for it at most `grace`.
    bool stop(std::chrono::milliseconds grace); // whether the thread stopped within the grace

private:
    FetchWorker();
    void run();
    bool takeCommands();
    // Under m_mutex: ends the thread's wait for commands.
    void wakeThread();
    void finish(FetchTask& task, TransferResult result);

    std::mutex m_mutex;
    // Set by the thread once the transport is loaded, cleared before the
    // engine goes; wakeUp() through it is made under m_mutex.
    TransferEngine* m_engine = nullptr;
    std::condition_variable m_stoppedCondition;
    // Wakes a thread that has no engine to wait in.
    std::condition_variable m_commandsCondition;
    std::vector<std::unique_ptr<FetchTask>> m_incoming;
    std::vector<quint64> m_cancelled;
    bool m_stopping = false;
    bool m_stopped = false;
    // While the thread loads the transport, which a stop waits out.
    bool m_loadingTransport = false;
    quint64 m_lastTaskId = 0;
    // Owned by the thread alone.
    std::unique_ptr<TransferEngine> m_ownedEngine;
    std::unordered_map<quint64, std::unique_ptr<FetchTask>> m_running;
};

} // namespace korvani
