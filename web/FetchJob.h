#pragma once
// A fetch that runs off the UI thread: start it, watch its progress, cancel
// it, and receive its decoded text (or its failure) back on the thread that
// owns the job. A job runs one request at a time; starting it again cancels
// the running one.

#include "web/HttpTransport.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace korvani {

class FetchDelivery;
class FetchWorker;

class FetchJob : public QObject {
    Q_OBJECT

public:
    // Runs on the worker over the decoded page, before the result is posted;
    // it must be thread-safe and touch nothing of the UI thread. What it
    // returns arrives as `processed`; what it throws arrives as a failure.
    using PostProcess = std::function<QVariant(const QString& text)>;
    // The same over the body as it came, for a caller that decodes it in its
    // own way (a load's page goes to UTF-8, never to a QString); `succeeded`
    // then carries no text.
    using BodyProcess = std::function<QVariant(const QByteArray& body, const QString& charset)>;

    explicit FetchJob(QObject* parent = nullptr);
    // Cancels the running request without waiting for the worker.
    ~FetchJob() override;

    // Returns at once; the outcome always arrives later through a signal,
    // even for a request that cannot be set up.
    void start(const QString& address, const QString& method, const QString& body, const QString& charset,
               const TransportLimits& limits = defaultTransportLimits(), PostProcess postProcess = {});
    void start(const QString& address, const QString& method, const QString& body, const QString& charset,
               const TransportLimits& limits, BodyProcess process);

    // Aborts the transfer at once. Once it returns, no signal of the
    // cancelled request is delivered any more.
    void cancel();

    bool isRunning() const { return m_running; }
    QString address() const { return m_address; }

Q_SIGNALS:
    // Bytes received so far; `total` is -1 until the size is announced.
    void progress(qint64 received, qint64 total);
    // `httpStatus`: the response's status (an error page is a body like any
    // other); 0 when the transport gave none.
    void succeeded(const QString& text, const QVariant& processed, int httpStatus);
    // The same text the synchronous fetch raises as SystemError.
    void failed(const QString& message);

private:
    class Report;

    void submit(const QString& address, const QString& method, const QString& body, const QString& charset,
                const TransportLimits& limits, PostProcess postProcess, BodyProcess bodyProcess);

    void deliverProgress(quint64 generation, qint64 received, qint64 total);
    void deliverSuccess(quint64 generation, const QString& text, const QVariant& processed, int httpStatus);
    void deliverFailure(quint64 generation, const QString& message);

    std::unique_ptr<Report> m_report;
    std::shared_ptr<FetchDelivery> m_delivery;
    std::shared_ptr<FetchWorker> m_worker;
    quint64 m_generation = 0;
    quint64 m_taskId = 0;
    bool m_running = false;
    QString m_address;
};

} // namespace korvani
