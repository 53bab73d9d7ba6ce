/*
 * Runs one fetch and holds its text or failure until take() brings the handlers. Outcome and
 * handlers may come in either order: both paths end in deliver(), which acts only once it has the
 * two.
 */
#include "web/FetchAhead.h"

#include "web/FetchJob.h"
#include "web/PageRequest.h"

#include <utility>

namespace korvani {

FetchAhead::FetchAhead(QObject* parent) : QObject(parent), m_job(new FetchJob(this))
{
    connect(m_job, &FetchJob::succeeded, this, [this](const QString& text) {
        m_text = text;
        deliver();
    });
    connect(m_job, &FetchJob::failed, this, [this](const QString& message) {
        m_failure = message;
        deliver();
    });
}

FetchAhead::~FetchAhead() = default;

void FetchAhead::start(const QString& address, const QString& charset)
{
    if (std::exchange(m_started, true))
        return;
    m_job->start(address, kMethodGet, QString(), charset);
}

void FetchAhead::take(Succeeded succeeded, Failed failed)
{
    if (std::exchange(m_taken, true))
        return;
    m_succeeded = std::move(succeeded);
    m_failed = std::move(failed);
    deliver();
}

void FetchAhead::deliver()
{
    // The optionals tell "no outcome yet" from an empty one, so an empty page is still delivered.
    if (!m_taken || (!m_text && !m_failure))
        return; // kept until taken, or still on its way
    // Both are let go before either runs: what runs may end this object.
    const Succeeded succeeded = std::exchange(m_succeeded, nullptr);
    const Failed failed = std::exchange(m_failed, nullptr);
    if (m_text && succeeded) {
        // Copied to the stack because the handler receives a reference, and m_text goes if the
        // handler destroys this object.
        const QString text = *m_text;
        succeeded(text);
    } else if (m_failure && failed) {
        const QString message = *m_failure;
        failed(message);
    }
}

} // namespace korvani
