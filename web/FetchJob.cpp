/*
 * Hands one request at a time to the shared fetch worker and re-emits its outcome as signals on
 * the job's own thread. submit() marks the request with a generation and packs it into a task; the
 * worker posts results through the delivery object to the report, which calls the deliver
 * functions here. Those compare the generation with the current one, so a result overtaken by
 * cancel() or a new start is dropped.
 */
#include "web/FetchJob.h"

#include "web/FetchFailure.h"
#include "web/FetchWorker.h"
#include "web/WebLog.h"

namespace korvani {

// Forwards to the job's private deliver functions. The worker carries it as a bare pointer, which
// is dereferenced only inside posted calls, so it need only live as long as the job.
class FetchJob::Report final : public FetchReport {
public:
    explicit Report(FetchJob* job) : m_job(job) {}
    void progress(quint64 generation, qint64 received, qint64 total) override
    {
        m_job->deliverProgress(generation, received, total);
    }
    void succeeded(quint64 generation, const QString& text, const QVariant& processed, int httpStatus) override
    {
        m_job->deliverSuccess(generation, text, processed, httpStatus);
    }
    void failed(quint64 generation, const QString& message) override { m_job->deliverFailure(generation, message); }

private:
    FetchJob* m_job;
};

FetchJob::FetchJob(QObject* parent)
    : QObject(parent), m_report(std::make_unique<Report>(this)), m_delivery(std::make_shared<FetchDelivery>(this))
{
}

FetchJob::~FetchJob()
{
    cancel();
    // From here on the worker posts nothing to this object; what it already
    // posted dies with it.
    m_delivery->detach();
}

void FetchJob::start(const QString& address, const QString& method, const QString& body, const QString& charset,
                     const TransportLimits& limits, PostProcess postProcess)
{
    submit(address, method, body, charset, limits, std::move(postProcess), {});
}

void FetchJob::start(const QString& address, const QString& method, const QString& body, const QString& charset,
                     const TransportLimits& limits, BodyProcess process)
{
    submit(address, method, body, charset, limits, {}, std::move(process));
}

void FetchJob::submit(const QString& address, const QString& method, const QString& body, const QString& charset,
                      const TransportLimits& limits, PostProcess postProcess, BodyProcess bodyProcess)
{
    // Done first even when idle, because cancel() is what raises the generation: the first start
    // runs as 1, the next as 2, and a late post marked 1 no longer matches.
    cancel();
    m_running = true;
    m_address = address;
    const quint64 generation = m_generation;
    try {
        // The transfer itself is set up on the worker, where the network
        // manager lives: a request that cannot start fails there, posted as here.
        auto task = std::make_unique<FetchTask>();
        task->address = address;
        task->method = method;
        task->body = body;
        task->limits = limits;
        m_worker = FetchWorker::instance();
        task->id = m_worker->nextTaskId();
        task->generation = generation;
        task->charset = charset;
        task->postProcess = std::move(postProcess);
        task->bodyProcess = std::move(bodyProcess);
        task->delivery = m_delivery;
        task->report = m_report.get();
        // Called while the transfer runs, so it only posts; its shared hold on the delivery stays
        // valid even after the job is gone.
        task->progress = NetworkTransfer::Progress(
            [delivery = m_delivery, report = m_report.get(), generation](qint64 received, qint64 total) {
                delivery->post([report, generation, received, total] { report->progress(generation, received, total); });
            });
        // Noted before the move below empties the pointer; 0 stands for no task on the worker.
        m_taskId = task->id;
        m_worker->submit(std::move(task));
    } catch (const std::exception& error) {
        // No worker thread could start. Posted, not emitted: the caller's
        // handler never runs inside start().
        qCWarning(lcFetch).noquote() << "fetch of" << address << "failed:" << error.what();
        m_delivery->post([report = m_report.get(), generation,
                          message = fetchFailureMessage(FetchFailureKind::CannotStart, address)] {
            report->failed(generation, message);
        });
    }
}

void FetchJob::cancel()
{
    // Every post of the cancelled request carries the old generation and is
    // dropped on arrival.
    ++m_generation;
    if (!m_running)
        return;
    m_running = false;
    // The worker aborts a little later on its own thread; the raised generation already keeps out
    // whatever it posts until then.
    if (m_worker && m_taskId != 0)
        m_worker->cancel(m_taskId);
    m_taskId = 0;
}

void FetchJob::deliverProgress(quint64 generation, qint64 received, qint64 total)
{
    if (generation == m_generation && m_running)
        Q_EMIT progress(received, total);
}

void FetchJob::deliverSuccess(quint64 generation, const QString& text, const QVariant& processed, int httpStatus)
{
    if (generation != m_generation || !m_running)
        return;
    // Cleared before the signal, since a slot may call start() again; clearing afterwards would
    // wipe the new request's state.
    m_running = false;
    m_taskId = 0;
    Q_EMIT succeeded(text, processed, httpStatus);
}

void FetchJob::deliverFailure(quint64 generation, const QString& message)
{
    if (generation != m_generation || !m_running)
        return;
    m_running = false;
    m_taskId = 0;
    Q_EMIT failed(message);
}

} // namespace korvani
