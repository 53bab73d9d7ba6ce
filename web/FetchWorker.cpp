/*
 * Runs network transfers on one thread named fetch, with one network manager, for callers on other
 * threads. Submitting, cancelling and fetching each queue a closure to an object living on that
 * thread, where transfers are kept in m_running by task id. That map and the manager are touched
 * only there and need no lock, while m_mutex guards the stopping flag, the id counter and the
 * queueing. A job's outcome goes back through its task's delivery, that of a blocking fetch()
 * through a promise. Once stop() has begun, nothing more is queued.
 */
#include "web/FetchWorker.h"

#include "common/SystemError.h"
#include "text/DecodeBytes.h"
#include "text/DecodeLog.h"
#include "web/FetchFailure.h"
#include "web/WebLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <future>
#include <optional>

namespace korvani {
namespace {

// How long the process's exit lets the thread abort its transfers.
constexpr std::chrono::milliseconds kExitGrace{200};

// Tells the worker to stop at exit: as the application goes, while Qt is
// whole, or else with the process's last statics. A thread still busy after
// the grace (a huge page being read) is left behind with the worker it
// uses, and exit does not wait.
struct WorkerOwner {
    std::mutex mutex;
    std::shared_ptr<FetchWorker> worker;
    void stopWorker()
    {
        std::shared_ptr<FetchWorker> stopping;
        {
            std::lock_guard lock(mutex);
            // Moved out, so a second call, such as the static's destructor after the application's
            // routine, finds null and does nothing unless a new worker was made in between.
            stopping = std::move(worker);
        }
        if (stopping && !stopping->stop(kExitGrace))
            new std::shared_ptr<FetchWorker>(std::move(stopping)); // never freed: the thread still uses it
    }
    ~WorkerOwner() { stopWorker(); }
};

WorkerOwner& owner()
{
    static WorkerOwner instance;
    return instance;
}

void stopAtApplicationExit()
{
    owner().stopWorker();
}

} // namespace

// Starts the worker at the first call, and again at a call after stopWorker() has taken the old
// one. Callers share ownership, so a job may still hold a stopped worker, whose post() then
// refuses.
std::shared_ptr<FetchWorker> FetchWorker::instance()
{
    WorkerOwner& o = owner();
    std::lock_guard lock(o.mutex);
    if (!o.worker) {
        o.worker.reset(new FetchWorker);
        if (QCoreApplication::instance())
            qAddPostRoutine(&stopAtApplicationExit);
    }
    return o.worker;
}

FetchWorker::FetchWorker() : m_thread(std::make_unique<QThread>()), m_context(std::make_unique<QObject>())
{
    m_thread->setObjectName(QStringLiteral("fetch"));
    // Closures queued to m_context run on the thread it lives on; those queued before the event
    // loop is up wait for it.
    m_context->moveToThread(m_thread.get());
    m_thread->start();
}

FetchWorker::~FetchWorker()
{
    if (m_thread && !m_thread->isFinished()) {
        // Only a worker that was never stopped gets here still running.
        stop(kExitGrace);
        // Destroying a QThread that still runs ends the process, so both objects are left behind
        // instead.
        if (m_thread && !m_thread->isFinished()) {
            (void)m_context.release();
            (void)m_thread.release();
        }
    }
}

// The flag is tested and the closure queued under one lock, and stop() queues shutDown() under the
// same lock, so closures run in the order queued and shutDown() is the last. False means nothing
// was queued.
template <typename Function>
bool FetchWorker::post(Function&& function)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return false;
    QMetaObject::invokeMethod(m_context.get(), std::forward<Function>(function), Qt::QueuedConnection);
    return true;
}

quint64 FetchWorker::nextTaskId()
{
    std::lock_guard lock(m_mutex);
    return ++m_lastTaskId;
}

void FetchWorker::submit(std::unique_ptr<FetchTask> task)
{
    // What is posted must be copyable: the task rides in a shared pointer.
    post([this, task = std::shared_ptr<FetchTask>(std::move(task))] {
        start(std::make_unique<FetchTask>(std::move(*task)));
    });
}

// Queued behind the submit of the same task, so drop() finds it started, already finished or
// refused; in the last two cases it does nothing.
void FetchWorker::cancel(quint64 taskId)
{
    post([this, taskId] { drop(taskId); });
}

TransferResult FetchWorker::fetch(const QString& address, const QString& method, const QString& body,
                                  const TransportLimits& limits)
{
    const auto cannotStart = [&address] {
        return TransferResult{QByteArray(), fetchFailureMessage(FetchFailureKind::CannotStart, address)};
    };
    // On the worker's own thread the wait below would block the very loop that has to run the
    // transfer.
    if (QThread::currentThread() == m_thread.get())
        return cannotStart();
    const auto promise = std::make_shared<std::promise<TransferResult>>();
    std::future<TransferResult> outcome = promise->get_future();
    const quint64 id = nextTaskId();
    const bool posted = post([this, id, address, method, body, limits, promise] {
        if (const QString refused = NetworkTransfer::refusal(address); !refused.isEmpty()) {
            promise->set_value({QByteArray(), refused});
            return;
        }
        auto transfer = std::make_unique<NetworkTransfer>(
            manager(), address, method, body, limits, NetworkTransfer::Progress(),
            [this, id, promise](TransferResult result) {
                takeRunning(id);
                promise->set_value(std::move(result));
            });
        // A blocking fetch has no task, so the callback above sets the promise instead of calling
        // finish().
        m_running.emplace(id, Running{nullptr, std::move(transfer)});
    });
    if (!posted)
        return cannotStart();
    try {
        return outcome.get();
    } catch (const std::future_error&) {
        return cannotStart(); // the thread stopped first
    }
}

// The first call sets the flag and queues the shutdown; a later one only waits again, or returns
// true if the thread is already gone. False means the thread is still running and using this
// object, so the caller must keep the worker alive.
bool FetchWorker::stop(std::chrono::milliseconds grace)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread)
            return true;
        if (!m_stopping) {
            m_stopping = true;
            QMetaObject::invokeMethod(m_context.get(), [this] { shutDown(); }, Qt::QueuedConnection);
        }
    }
    // Waited for without the lock, so that other threads' posts are refused at once instead of
    // blocking for the grace.
    if (!m_thread->wait(QDeadlineTimer(grace)))
        return false;
    std::lock_guard lock(m_mutex);
    m_context.reset();
    m_thread.reset();
    return true;
}

// Made at first use by a closure on the worker, because a network manager belongs to the thread
// that creates it.
QNetworkAccessManager& FetchWorker::manager()
{
    if (!m_manager)
        m_manager = std::make_unique<QNetworkAccessManager>();
    return *m_manager;
}

void FetchWorker::start(std::unique_ptr<FetchTask> task)
{
    if (const QString refused = NetworkTransfer::refusal(task->address); !refused.isEmpty()) {
        task->delivery->post([report = task->report, generation = task->generation, refused] {
            report->failed(generation, refused);
        });
        return;
    }
    const quint64 id = task->id;
    auto transfer = std::make_unique<NetworkTransfer>(manager(), task->address, task->method, task->body,
                                                      task->limits, std::move(task->progress),
                                                      [this, id](TransferResult result) {
                                                          std::optional<Running> running = takeRunning(id);
                                                          if (running)
                                                              finish(*running->task, std::move(result));
                                                      });
    m_running.emplace(id, Running{std::move(task), std::move(transfer)});
}

std::optional<FetchWorker::Running> FetchWorker::takeRunning(quint64 taskId)
{
    const auto it = m_running.find(taskId);
    if (it == m_running.end())
        return std::nullopt;
    Running running = std::move(it->second);
    m_running.erase(it);
    // Its own report may be what called here: it goes once that is over.
    running.transfer.release()->deleteLater();
    return running;
}

// Runs from its own queued closure, not from inside a transfer's callback, so erasing may destroy
// the transfer on the spot, where takeRunning() has to defer it.
void FetchWorker::drop(quint64 taskId)
{
    const auto it = m_running.find(taskId);
    if (it == m_running.end())
        return;
    if (it->second.task)
        qCDebug(lcFetch).noquote() << "cancelled" << it->second.task->address;
    // Aborts the request at once.
    m_running.erase(it);
}

void FetchWorker::shutDown()
{
    // Aborts every transfer; nothing of them is reported.
    m_running.clear();
    // After the transfers, which were made with this manager, and on the thread that created it.
    m_manager.reset();
    QThread::currentThread()->quit();
}

void FetchWorker::finish(FetchTask& task, TransferResult result)
{
    const QString& address = task.address;
    const auto fail = [&task](const QString& message) {
        task.delivery->post([report = task.report, generation = task.generation, message] {
            report->failed(generation, message);
        });
    };
    // The HTTP status is not looked at here: a 404 page that comes with an empty failure text is
    // processed and reported as succeeded, with 404 as its status.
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

} // namespace korvani
