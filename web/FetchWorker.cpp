#include "web/FetchWorker.h"

#include "common/SystemError.h"
#include "web/FetchFailure.h"
#include "text/DecodeLog.h"
#include "web/WebLog.h"
#include "web/PageRequest.h"


#include <thread>

namespace korvani {
namespace {

// Longest sleep of the thread when libcurl has no timer of its own due; a
// wake-up ends it early.
constexpr int kIdlePollMs = 1000;
// How long the process's exit lets the thread hand back its handles.
constexpr std::chrono::milliseconds kExitGrace{200};

// Tells the worker to stop at exit. A thread that has stopped within the
// grace is joined, so that it is gone before the process's last exit
// handlers run; one that has not is left behind, and exit does not wait.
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
        ensureCurlReady();
        std::shared_ptr<FetchWorker> worker(new FetchWorker);
        o.thread = std::thread([worker] { worker->run(); });
        o.worker = std::move(worker);
    }
    return o.worker;
}

FetchWorker::FetchWorker() : m_multi(curl_multi_init())
{
    if (!m_multi)
        throw SystemError(QStringLiteral("curl_multi_init failed"));
}

FetchWorker::~FetchWorker()
{
    // Easy handles must leave the multi handle before it goes.
    for (auto& [handle, task] : m_running)
        curl_multi_remove_handle(m_multi.get(), handle);
    m_running.clear();
}

quint64 FetchWorker::nextTaskId()
{
    std::lock_guard lock(m_mutex);
    return ++m_lastTaskId;
}

void FetchWorker::submit(std::unique_ptr<FetchTask> task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_incoming.push_back(std::move(task));
    }
    curl_multi_wakeup(m_multi.get());
}

void FetchWorker::cancel(quint64 taskId)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_cancelled.push_back(taskId);
    }
    curl_multi_wakeup(m_multi.get());
}

bool FetchWorker::stop(std::chrono::milliseconds grace)
{
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    curl_multi_wakeup(m_multi.get());
    return m_stoppedCondition.wait_for(lock, grace, [this] { return m_stopped; });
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
        CURL* const handle = task->transfer->handle();
        task->transfer->markStarted();
        const CURLMcode added = curl_multi_add_handle(m_multi.get(), handle);
        if (added != CURLM_OK) {
            qCWarning(lcFetch).noquote() << "fetch of" << task->transfer->address()
                                         << "failed:" << curl_multi_strerror(added);
            const QString message = fetchFailureMessage(FetchFailureKind::CannotStart, task->transfer->address());
            task->delivery->post([report = task->report, generation = task->generation, message] {
                report->failed(generation, message);
            });
            continue;
        }
        m_running.emplace(handle, std::move(task));
    }
    // Cancels come after starts, so a task cancelled right after its submit
    // never runs.
    for (const quint64 id : cancelled) {
        for (auto it = m_running.begin(); it != m_running.end(); ++it) {
            if (it->second->id == id) {
                curl_multi_remove_handle(m_multi.get(), it->first);
                qCDebug(lcFetch).noquote() << "cancelled" << it->second->transfer->address();
                m_running.erase(it);
                break;
            }
        }
    }
    return true;
}

void FetchWorker::finish(FetchTask& task, CURLcode result)
{
    const QString address = task.transfer->address();
    const auto fail = [&task](const QString& message) {
        task.delivery->post([report = task.report, generation = task.generation, message] {
            report->failed(generation, message);
        });
    };
    const QString failure = task.transfer->failureText(result);
    if (!failure.isEmpty()) {
        fail(failure);
        return;
    }
    const QByteArray bytes = task.transfer->takeBody();
    curl_off_t totalMicroseconds = 0;
    curl_easy_getinfo(task.transfer->handle(), CURLINFO_TOTAL_TIME_T, &totalMicroseconds);
    qCDebug(lcFetch).noquote() << "fetched" << address << bytes.size() << "bytes in" << totalMicroseconds / 1000 << "ms";
    // Nothing may escape this thread: a failure to decode or to process is
    // a failure of the load like any other.
    try {
        if (task.bodyProcess) {
            const QVariant processed = task.bodyProcess(bytes, task.charset);
            task.delivery->post([report = task.report, generation = task.generation, processed] {
                report->succeeded(generation, QString(), processed);
            });
            return;
        }
        const QString text = DecodeBytes(bytes, task.charset);
        QVariant processed;
        if (task.postProcess)
            processed = task.postProcess(text);
        task.delivery->post([report = task.report, generation = task.generation, text, processed] {
            report->succeeded(generation, text, processed);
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
    while (takeCommands()) {
        int stillRunning = 0;
        curl_multi_perform(m_multi.get(), &stillRunning);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            const auto it = m_running.find(message->easy_handle);
            if (it == m_running.end())
                continue;
            const CURLcode result = message->data.result;
            std::unique_ptr<FetchTask> task = std::move(it->second);
            m_running.erase(it);
            curl_multi_remove_handle(m_multi.get(), task->transfer->handle());
            finish(*task, result);
        }
        curl_multi_poll(m_multi.get(), nullptr, 0, kIdlePollMs, nullptr);
    }
    for (auto& [handle, task] : m_running)
        curl_multi_remove_handle(m_multi.get(), handle);
    m_running.clear();
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_stoppedCondition.notify_all();
}

} // namespace korvani
