#include "web/FetchWorker.h"

#include "common/SystemError.h"
#include "text/DecodeBytes.h"
#include "text/DecodeLog.h"
#include "web/FetchFailure.h"
#include "web/TransportLoader.h"
#include "web/WebLog.h"

#include <thread>

namespace korvani {
namespace {

// Longest sleep of the thread when the engine has no timer of its own due; a
// wake-up ends it early.
constexpr int kIdlePollMs = 1000;
// How long the process's exit lets the thread hand back its handles.
constexpr std::chrono::milliseconds kExitGrace{200};

// Tells the worker to stop at exit. A thread that has stopped within the
// grace is joined, so that it is gone before the process's last exit
// handlers run; one held by a peer is left behind, and exit does not wait.
struct WorkerOwner {
    std::mutex mutex;
    std::shared_ptr<FetchWorker> worker;
    std::thread thread;
    ~WorkerOwner()
    {
        if (!worker)
            return;
        const bool stopped = worker->stop(kExitGrace);
        if (thread.joinable()) {
            if (stopped)
                thread.join();
            else
                thread.detach();
        }
    }
};

WorkerOwner& owner()
{
    static WorkerOwner instance;
    return instance;
}

} // namespace

std::shared_ptr<FetchWorker> FetchWorker::instance()
{
    WorkerOwner& o = owner();
    std::lock_guard lock(o.mutex);
    if (!o.worker) {
        std::shared_ptr<FetchWorker> worker(new FetchWorker);
        o.thread = std::thread([worker] { worker->run(); });
        o.worker = std::move(worker);
    }
    return o.worker;
}

FetchWorker::FetchWorker() = default;

FetchWorker::~FetchWorker() = default;

quint64 FetchWorker::nextTaskId()
{
    std::lock_guard lock(m_mutex);
    return ++m_lastTaskId;
}

void FetchWorker::submit(std::unique_ptr<FetchTask> task)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return;
    m_incoming.push_back(std::move(task));
    wakeThread();
}

void FetchWorker::cancel(quint64 taskId)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return;
    m_cancelled.push_back(taskId);
    wakeThread();
}

bool FetchWorker::stop(std::chrono::milliseconds grace)
{
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    wakeThread();
    if (m_stoppedCondition.wait_for(lock, grace, [this] { return m_stopped; }))
        return true;
    if (!m_loadingTransport)
        return false;
    // Loading ends in bounded time, unlike a peer's stall, and what the
    // thread does meanwhile (libraries set up, libcurl started) needs the
    // process intact: it is waited for, and the thread stops right after.
    m_stoppedCondition.wait(lock, [this] { return m_stopped; });
    return true;
}

void FetchWorker::wakeThread()
{
    if (m_engine)
        m_engine->wakeUp();
    m_commandsCondition.notify_one();
}

bool FetchWorker::takeCommands()
{
    std::vector<std::unique_ptr<FetchTask>> incoming;
    std::vector<quint64> cancelled;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        incoming.swap(m_incoming);
        cancelled.swap(m_cancelled);
    }
    for (auto& task : incoming) {
        const QString failure =
            m_ownedEngine ? m_ownedEngine->start(task->id, task->address, task->method, task->body, task->limits,
                                                 std::move(task->progress))
                          : fetchFailureMessage(FetchFailureKind::CannotStart, task->address);
        if (!failure.isEmpty()) {
            task->delivery->post([report = task->report, generation = task->generation, failure] {
                report->failed(generation, failure);
            });
            continue;
        }
        m_running.emplace(task->id, std::move(task));
    }
    // Cancels come after starts, so a task cancelled right after its submit
    // never runs.
    for (const quint64 id : cancelled) {
        if (m_running.contains(id)) {
            m_ownedEngine->cancel(id);
            m_running.erase(id);
        }
    }
    return true;
}

void FetchWorker::finish(FetchTask& task, TransferResult result)
{
    const QString& address = task.address;
    const auto fail = [&task](const QString& message) {
        task.delivery->post([report = task.report, generation = task.generation, message] {
            report->failed(generation, message);
        });
    };
    if (!result.failure.isEmpty()) {
        fail(result.failure);
        return;
    }
    const QByteArray bytes = std::move(result.body);
    const int status = result.httpStatus;
    // Nothing may escape this thread: a failure to decode or to process is
    // a failure of the load like any other.
    try {
        if (task.bodyProcess) {
            const QVariant processed = task.bodyProcess(bytes, task.charset);
            task.delivery->post([report = task.report, generation = task.generation, processed, status] {
                report->succeeded(generation, QString(), processed, status);
            });
            return;
        }
        const QString text = DecodeBytes(bytes, task.charset);
        QVariant processed;
        if (task.postProcess)
            processed = task.postProcess(text);
        task.delivery->post([report = task.report, generation = task.generation, text, processed, status] {
            report->succeeded(generation, text, processed, status);
        });
    } catch (const SystemError& error) {
        qCWarning(lcDecode).noquote() << "reading" << address << "failed:" << error.text();
        fail(error.text());
    } catch (const std::exception& error) {
        qCWarning(lcDecode).noquote() << "reading" << address << "failed:" << error.what();
        fail(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        qCWarning(lcDecode).noquote() << "reading" << address << "failed";
        fail(QStringLiteral("Unknown failure while reading %1").arg(address));
    }
}

void FetchWorker::run()
{
    {
        std::lock_guard lock(m_mutex);
        m_loadingTransport = !m_stopping;
    }
    // A missing transport is logged by the loader, once.
    if (const TransportEntry* transport = m_loadingTransport ? transportEntry(nullptr) : nullptr) {
        QString failure;
        m_ownedEngine = transport->makeEngine(&failure);
        if (!m_ownedEngine)
            qCWarning(lcFetch).noquote() << "no fetch can start:" << failure;
    }
    {
        std::lock_guard lock(m_mutex);
        m_loadingTransport = false;
        m_engine = m_ownedEngine.get();
    }
    const auto finished = [this](quint64 id, TransferResult result) {
        const auto it = m_running.find(id);
        if (it == m_running.end())
            return;
        std::unique_ptr<FetchTask> task = std::move(it->second);
        m_running.erase(it);
        finish(*task, std::move(result));
    };
    while (takeCommands()) {
        if (m_ownedEngine) {
            m_ownedEngine->runOnce(finished, std::chrono::milliseconds(kIdlePollMs));
        } else {
            // Nothing runs; each request only fails, as it comes.
            std::unique_lock lock(m_mutex);
            m_commandsCondition.wait(lock, [this] { return m_stopping || !m_incoming.empty(); });
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_engine = nullptr;
    }
    m_running.clear();
    m_ownedEngine.reset();
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_stoppedCondition.notify_all();
}

} // namespace korvani
