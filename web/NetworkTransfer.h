#pragma once
// One HTTP(S) request on the fetch thread's QNetworkAccessManager, with the
// limits every fetch has (TransportLimits) and the user's failure texts.
// Qt's own words for a failure go to the log.

#include "web/FetchFailure.h"
#include "web/HttpTransport.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace korvani {

struct TransferResult {
    QByteArray body;
    QString failure; // empty when the transfer succeeded
    int httpStatus = 0; // the answer's status (an error page is a body like any other); 0: none
};

class NetworkTransfer final : public QObject {
public:
    // Bytes received so far and the announced size, -1 when not known.
    using Progress = std::function<void(qint64 received, qint64 total)>;
    using Finished = std::function<void(TransferResult result)>;

    // Why `address` can never be fetched as it stands (logged), or empty.
    static QString refusal(const QString& address);

    // Starts at once, on the manager's thread; `address` has passed
    // refusal(). `finished` runs once, from the event loop, unless the
    // transfer is destroyed first: destroying it aborts the request.
    NetworkTransfer(QNetworkAccessManager& manager, const QString& address, const QString& method,
                    const QString& body, const TransportLimits& limits, Progress progress, Finished finished);
    ~NetworkTransfer() override;
    NetworkTransfer(const NetworkTransfer&) = delete;
    NetworkTransfer& operator=(const NetworkTransfer&) = delete;

private:
    void send(const QUrl& url, const QByteArray& verb, const QByteArray& payload);
    void dropReply();
    bool isRedirect() const;
    void readBody();
    void checkAnnouncedSize();
    void followRedirect();
    void replyFinished();
    // Ends the request with a failure of `kind`; `logged` is what the log says.
    void giveUp(FetchFailureKind kind, const QString& logged, const QString& detail = QString());
    void end(TransferResult result);
    // Restarts the wait for the next sign of life: the connection's limit
    // until the request is out, the stall limit after.
    void restartQuietTimer();

    QNetworkAccessManager& m_manager;
    QString m_address;
    TransportLimits m_limits;
    Progress m_progress;
    Finished m_finished;
    QNetworkReply* m_reply = nullptr;
    // The current request's, kept for its redirect.
    QByteArray m_verb;
    QByteArray m_payload;
    QTimer m_deadline;
    QTimer m_quiet;
    bool m_requestSent = false;
    QByteArray m_body;
    qint64 m_reportedBytes = 0;
    long m_redirects = 0;
};

} // namespace korvani
