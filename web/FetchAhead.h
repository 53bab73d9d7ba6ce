#pragma once
// A page fetched ahead of the moment it is wanted (the update page, while the
// window is built): its outcome is kept, unseen, until someone takes it.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace korvani {

class FetchJob;

class FetchAhead : public QObject {
    Q_OBJECT
public:
    using Succeeded = std::function<void(const QString& text)>;
    using Failed = std::function<void(const QString& message)>;

    explicit FetchAhead(QObject* parent = nullptr);
    ~FetchAhead() override;

    // A GET of `address`, decoded in `charset`; once.
    void start(const QString& address, const QString& charset);
    bool isStarted() const { return m_started; }
    // Exactly one of the two runs, once: now when the outcome is in,
    // else when it arrives. Taken once.
    void take(Succeeded succeeded, Failed failed);

private:
    void deliver();

    FetchJob* m_job;
    bool m_started = false;
    bool m_taken = false;
    std::optional<QString> m_text;
    std::optional<QString> m_failure;
    Succeeded m_succeeded;
    Failed m_failed;
};

} // namespace korvani
