#pragma once
// The show-time steps as a list: each runs when the one before it has
// finished, now or later (a fetch, a load). The rules that hold for every
// step live here: a step that fails, by throwing or by saying so, has its
// failure shown and ends the sequence there; an accepted update lets the
// remaining steps run and asks for the program's end once they have.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace korvani {

class StartupSequence : public QObject {
    Q_OBJECT
public:
    // How a step says it has finished. Only the first call counts.
    class StepDone {
    public:
        // Runs `rest` as the end of the step, then the next step; a failure
        // in `rest` is shown and ends the sequence.
        void next(const std::function<void()>& rest = {}) const;
        // The step has failed and shown why: the sequence ends here.
        void stop() const;

    private:
        friend class StartupSequence;
        StepDone(StartupSequence* sequence, quint64 run, std::size_t step)
            : m_sequence(sequence), m_run(run), m_step(step) {}
        StartupSequence* m_sequence;
        quint64 m_run;
        std::size_t m_step;
    };
    using Step = std::function<void(const StepDone& done)>;

    explicit StartupSequence(QObject* parent = nullptr);
    ~StartupSequence() override;

    void addStep(const QString& name, Step step);
    // Runs the steps from the first; once only.
    void run();
    bool isRunning() const { return m_running; }
    // An accepted update: the program is to end when the sequence has.
    void closeWhenEnded() { m_closeWhenEnded = true; }

Q_SIGNALS:
    // The last step has finished, or a step ended the sequence early.
    void ended(bool closeRequested);

private:
    void runStep(std::size_t index);
    void stepFinished(quint64 run, std::size_t step, const std::function<void()>& rest, bool failed);
    void end();

    struct NamedStep {
        QString name;
        Step step;
    };
    std::vector<NamedStep> m_steps;
    // Whose turn it is; a StepDone of another step, or of a run that has
    // ended, is ignored.
    std::size_t m_current = 0;
    quint64 m_run = 0;
    bool m_running = false;
    bool m_ran = false;
    bool m_closeWhenEnded = false;
};

} // namespace korvani
