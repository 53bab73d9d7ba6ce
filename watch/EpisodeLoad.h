#pragma once
// One load of the episode list, from an address to its rows and the first
// row's turn to play. No widgets: the window listens and draws.
//
//   state        start       rows (some)   rows (none)  failure  first row's turn  row chosen  cancel
//   Idle         Fetching*   -             -            -        -                 -           -
//   Fetching     Fetching**  FirstRowDue   Idle         Idle     -                 -           Idle
//   FirstRowDue  Fetching**  -             -            -        Idle              Idle        Idle
//
//   *  or Idle again when the address rules refuse the address
//   ** the running load ends as cancelled first; "-" ignores the event
//
// A cancel is the viewer's (Esc, the strip's 取消): it reports
// cancelledByViewer, so that what the load replaced comes back; a load
// replaced by a newer one reports only its end.
//
// The first row plays on a later turn of the event loop than the listing:
// each takes a few milliseconds, and together they would hold the window
// for more than a frame. A zero-time timer, not a queued call, gives that
// turn: the event loop delivers posted events before timers, so a queued
// call would run straight after the listing, ahead of every timer that fell
// due meanwhile; a timer waits its turn.
//
// A fetch may be made ahead of its load (the command line's address, while
// the window and the web engine start). Nothing of it is reported: a start
// for the same address soon after takes it over, running or arrived, and
// anything else throws it away unseen. A fetch ahead that failed is simply
// made again by the start.

#include "episodes/EpisodeScan.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

namespace korvani {

class FetchJob;

class EpisodeLoad : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Fetching, FirstRowDue };
    Q_ENUM(State)
    enum class Outcome { Done, Refused, Failed, Cancelled };
    Q_ENUM(Outcome)

    explicit EpisodeLoad(QObject* parent = nullptr);
    ~EpisodeLoad() override;

    State state() const { return m_state; }
    bool isRunning() const { return m_state != State::Idle; }
    // Whether the first row's turn is still to come: in FirstRowDue only.
    bool firstRowTurnPending() const;
    // The address the running (or the last) load started with.
    const QString& address() const { return m_address; }
    // The address a row played now is played by: the load's own between
    // the listing and the first row's turn, as the first row would be;
    // otherwise what the address box holds.
    QString addressToPlayBy(const QString& boxText) const;
    // The HTTP status of the page last listed; 0 when not known.
    int httpStatus() const { return m_httpStatus; }

    // Events. The fetch job and the first row's timer raise theirs through
    // the same functions, so a test can drive every event in every state.
    void start(const QString& address);
    void cancel();
    // `httpStatus`: the page's (an error page may still list rows); 0 when
    // not known.
    void rowsArrived(const EpisodeRows& rows, int httpStatus = 0);
    void fetchFailed(const QString& message);
    void firstRowTurn();
    // A row was played before the first row's turn: it stands, and the load
    // ends with it instead of playing the first row over it.
    void rowChosen();

    // Fetches `address` now, for a start() that is to come; a refused
    // address fetches nothing. Only while no load runs.
    void fetchAhead(const QString& address);
    // The fetch ahead is not wanted any more (the start-up ended without it).
    void dropFetchAhead();
    bool hasFetchAhead() const { return m_ahead.has_value(); }
    bool fetchAheadArrived() const { return m_ahead && m_ahead->rows; }
    // How long after its fetch began an arrived page may still be taken over.
    static constexpr qint64 kFetchAheadKeptMs = 10000;

    // Runs `then` once, when the running load ends, before `ended` is
    // reported to anyone else: what waits for this load (the show-time
    // steps) goes on before the window hears that the load is over.
    void whenEnded(std::function<void(Outcome)> then);

Q_SIGNALS:
    // The list is emptied: a load starts, or rows listed but not yet played are taken back.
    void listCleared();
    // The viewer cancelled the running load: the list it replaced is to be
    // shown again. Before `ended`.
    void cancelledByViewer();
    void refused(const QString& message);
    void fetchStarted(const QString& address);
    void progress(qint64 received, qint64 total);
    // The fetch is over, whatever its end: the progress display goes.
    void fetchEnded();
    void listed(const EpisodeRows& rows);
    // Row 0 is to be selected and played by `address`.
    void firstRowDue(const QString& address);
    void failed(const QString& message);
    void ended(EpisodeLoad::Outcome outcome);

private:
    struct PageAhead {
        QString address;
        QElapsedTimer since;
        std::optional<EpisodeRows> rows; // arrived
        int httpStatus = 0;
    };

    void endWith(Outcome outcome);
    // The running load stopped where it is, not yet reported as ended.
    void stop();
    void startFetch(const QString& address);
    bool takeOverFetchAhead(const QString& address);
    void jobSucceeded(const EpisodeRows& rows, int httpStatus);
    void jobFailed(const QString& message);

    State m_state = State::Idle;
    QString m_address;
    std::function<void(Outcome)> m_whenEnded;
    FetchJob* m_job;
    QTimer* m_firstRow;
    std::optional<PageAhead> m_ahead;
    // Rows taken over from a fetch ahead arrive on a later turn, as fetched
    // rows do: whoever started the load hears of its start first.
    QTimer* m_arrivedAhead;
    EpisodeRows m_rowsAhead;
    int m_statusAhead = 0;
    int m_httpStatus = 0;
};

} // namespace korvani
