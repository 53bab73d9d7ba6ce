/*
 * Runs a list of steps one after another, each starting the next through its StepDone. A StepDone
 * carries a run and a step number, and stepFinished() acts only if both match the current ones, so
 * late or repeated calls fall away.
 */
#include "app/StartupSequence.h"

#include "app/AppLog.h"
#include "platform/ExceptionHandler.h"

namespace korvani {

void StartupSequence::StepDone::next(const std::function<void()>& rest) const
{
    m_sequence->stepFinished(m_run, m_step, rest, false);
}

void StartupSequence::StepDone::stop() const
{
    m_sequence->stepFinished(m_run, m_step, {}, true);
}

StartupSequence::StartupSequence(QObject* parent) : QObject(parent) {}

StartupSequence::~StartupSequence() = default;

void StartupSequence::addStep(const QString& name, Step step)
{
    m_steps.push_back({name, std::move(step)});
}

void StartupSequence::run()
{
    if (m_ran)
        return;
    // Never reset, so a second run() does nothing. With no steps, the sequence ends at once.
    m_ran = true;
    m_running = true;
    ++m_run;
    qCDebug(lcStartup) << "show-time tasks begin";
    runStep(0);
}

void StartupSequence::runStep(std::size_t index)
{
    if (index >= m_steps.size()) {
        end();
        return;
    }
    m_current = index;
    qCDebug(lcStartup) << "show-time step:" << m_steps[index].name;
    bool started = false;
    guarded([&] {
        m_steps[index].step(StepDone(this, m_run, index));
        started = true;
    });
    // If the step had already called its StepDone before throwing, this call is ignored, as
    // m_current has moved on.
    if (!started)
        stepFinished(m_run, index, {}, true);
}

void StartupSequence::stepFinished(quint64 run, std::size_t step, const std::function<void()>& rest, bool failed)
{
    if (!m_running || run != m_run || step != m_current)
        return;
    // From here on, this step's StepDone is spent.
    m_current = m_steps.size();
    if (!failed && rest) {
        // Assumed failed until rest() returns, because guarded() keeps the exception to itself.
        failed = true;
        guarded([&] {
            rest();
            failed = false;
        });
    }
    if (failed)
        end();
    else
        runStep(step + 1);
}

void StartupSequence::end()
{
    if (!m_running)
        return;
    m_running = false;
    qCDebug(lcStartup) << "show-time tasks end";
    // A close request stands even if a later step failed.
    Q_EMIT ended(m_closeWhenEnded);
}

} // namespace korvani
