#pragma once
// The one thread that runs every fetch of the process: an event loop with
// the process's QNetworkAccessManager for fetching, so any number of
// transfers share it and a cancel or a new request reaches it at once.
// Finished bodies are decoded (and post-processed) here too, so the UI
// thread only receives the outcome.
//
// At exit (as the application goes, or with the process's last statics) the
// thread is told to stop and given a moment to abort its transfers; it is
// waited for once it has stopped, and left behind only if it has not.

#include "web/HttpTransport.h"
#include "web/NetworkTransfer.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVariant>

#include <chrono>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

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
    NetworkTransfer::Progress progress;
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

    // All three return at once and may be called from any thread.
    quint64 nextTaskId();
    void submit(std::unique_ptr<FetchTask> task);
    void cancel(quint64 taskId);

    // One request, waited for on the calling thread (never the worker's).
    TransferResult fetch(const QString& address, const QString& method, const QString& body,
                         const TransportLimits& limits);

    // Asks the thread to end and waits for it at most `grace`.
    bool stop(std::chrono::milliseconds grace); // whether the thread stopped within the grace

private:
    struct Running {
        std::unique_ptr<FetchTask> task;
        std::unique_ptr<NetworkTransfer> transfer;
    };

    FetchWorker();
    // Queues `function` for the thread; false once it is stopping.
    template <typename Function>
    bool post(Function&& function);
    // On the thread, from here on.
    QNetworkAccessManager& manager();
    void start(std::unique_ptr<FetchTask> task);
    // Aborts a running task's transfer.
    void drop(quint64 taskId);
    // Takes a finished task out; its transfer is deleted later.
    std::optional<Running> takeRunning(quint64 taskId);
    void finish(FetchTask& task, TransferResult result);
    void shutDown();

    std::mutex m_mutex;
    bool m_stopping = false;
    quint64 m_lastTaskId = 0;
    // Null once the thread has stopped for good.
    std::unique_ptr<QThread> m_thread;
    // Lives on the thread: what is posted to it runs there.
    std::unique_ptr<QObject> m_context;
    // Owned by the thread alone.
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::unordered_map<quint64, Running> m_running;
};

} // namespace korvani
