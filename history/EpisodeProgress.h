#pragma once
// The episode playing in the player pane, as the history keeps it: where it
// is, saved every few seconds and whenever it stops, and whether it was
// watched to its end. Reports from any page but the one started are ignored.

#include <QObject>
#include <QTimer>
#include <QUrl>

namespace korvani {

class History;

class EpisodeProgress : public QObject {
    Q_OBJECT
public:
    static constexpr int kSaveEveryMs = 5000;
    // A position is continued from only this far into an episode and this
    // far before its end.
    static constexpr qint64 kResumeAfterMs = 10'000;
    static constexpr qint64 kResumeBeforeEndMs = 30'000;

    explicit EpisodeProgress(History* history, QObject* parent = nullptr);
    ~EpisodeProgress() override; // saves, as stop() does

    // The pane is about to load `page` to play `code`: the episode before is
    // saved first. Returns where to continue from, 0 for the start.
    qint64 start(const QString& code, const QUrl& page);
    // Saves where the playing episode is and forgets it.
    void stop();

    const QString& code() const { return m_code; }

    static qint64 resumePositionFor(qint64 positionMs, qint64 durationMs, bool finished);

public Q_SLOTS:
    void onProgress(qint64 positionMs, qint64 durationMs, const QUrl& page);
    void onEnded(qint64 durationMs, const QUrl& page);

Q_SIGNALS:
    // The started episode was watched to its end.
    void episodeEnded(const QString& code);
    // Where the started episode is went into the history.
    void positionSaved(const QString& code);

private:
    void save();

    History* m_history;
    QTimer m_saveTimer;
    QString m_code;
    QUrl m_page;
    qint64 m_positionMs = 0;
    qint64 m_durationMs = 0;
    bool m_unsaved = false;
    bool m_reported = false; // the started page has reported at least once
};

} // namespace korvani
