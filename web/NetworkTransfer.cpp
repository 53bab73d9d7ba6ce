#include "web/NetworkTransfer.h"

#include "text/WebAddress.h"
#include "web/WebLog.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace korvani {
namespace {

// What Qt's read buffer may hold ahead of the size check; the body itself
// never grows past the cap.
constexpr qint64 kReadBufferBytes = 64 * 1024;

// The size cap as the failure message names it: exact, in MiB when whole.
QString sizeLimitText(std::int64_t bytes)
{
    constexpr std::int64_t mebibyte = 1024 * 1024;
    return bytes % mebibyte == 0 ? QStringLiteral("%1 MiB").arg(bytes / mebibyte)
                                 : QStringLiteral("%1 字节").arg(bytes);
}

QString durationText(std::chrono::milliseconds duration)
{
    return duration.count() % 1000 == 0 ? QStringLiteral("%1 秒").arg(duration.count() / 1000)
                                        : QStringLiteral("%1 毫秒").arg(duration.count());
}

bool isHttpScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// An error that only stands for the answer's status: the body is the page,
// whatever the status says.
bool isStatusOnly(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// `answered`: whether the server's answer had begun (a status line came).
FetchFailureKind failureKindOf(QNetworkReply::NetworkError error, bool answered)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return FetchFailureKind::CannotConnect;
    case QNetworkReply::HostNotFoundError:
        return FetchFailureKind::CannotResolveHost;
    case QNetworkReply::ProxyNotFoundError:
        return FetchFailureKind::CannotResolveProxy;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return FetchFailureKind::TimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return FetchFailureKind::SecureConnection;
    case QNetworkReply::TooManyRedirectsError:
        return FetchFailureKind::TooManyRedirects;
    case QNetworkReply::ProtocolUnknownError:
        return FetchFailureKind::RefusedScheme;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return answered ? FetchFailureKind::CutOff : FetchFailureKind::NothingReceived;
    case QNetworkReply::ProtocolFailure:
        return answered ? FetchFailureKind::CutOff : FetchFailureKind::Other;
    default:
        return FetchFailureKind::Other;
    }
}

} // namespace

QString NetworkTransfer::refusal(const QString& address)
{
    // Qt would fetch a file:// address, and mend one that does not read as
    // it stands: what is fetched must be what was checked.
    if (isFetchableAddress(address))
        return QString();
    qCWarning(lcFetch).noquote() << "fetch of" << address << "failed: not an http or https address as it stands";
    return fetchFailureMessage(FetchFailureKind::RefusedScheme, address);
}

NetworkTransfer::NetworkTransfer(QNetworkAccessManager& manager, const QString& address, const QString& method,
                                 const QString& body, const TransportLimits& limits, Progress progress,
                                 Finished finished)
    : m_manager(manager), m_address(address), m_limits(limits), m_progress(std::move(progress)),
      m_finished(std::move(finished))
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        giveUp(FetchFailureKind::PastDeadline,
               QStringLiteral("not done within %1 ms").arg(m_limits.deadline.count()), durationText(m_limits.deadline));
    });
    m_deadline.start(limits.deadline);
    m_quiet.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        giveUp(FetchFailureKind::TimedOut,
               m_requestSent ? QStringLiteral("nothing received for %1 s").arg(m_limits.stallTime.count())
                             : QStringLiteral("no connection within %1 s").arg(m_limits.connectTimeout.count()));
    });
    send(QUrl(address), method.toUtf8(), body.toUtf8());
}

void NetworkTransfer::send(const QUrl& url, const QByteArray& verb, const QByteArray& payload)
{
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    // Redirects are followed here, each target checked first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // No cookies kept or sent: every request stands alone.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // The size cap below bounds a compressed body; Qt's own ratio check
    // would end one far below the cap with a failure of another kind.
    request.setDecompressedSafetyCheckThreshold(-1);

    m_verb = verb;
    m_payload = payload;
    m_requestSent = false;
    m_body.clear();
    if (verb == "GET" && payload.isEmpty())
        m_reply = m_manager.get(request);
    else
        m_reply = m_manager.sendCustomRequest(request, verb, payload);
    m_reply->setReadBufferSize(kReadBufferBytes);

    connect(m_reply, &QNetworkReply::metaDataChanged, this, &NetworkTransfer::checkAnnouncedSize);
    connect(m_reply, &QNetworkReply::readyRead, this, &NetworkTransfer::readBody);
    connect(m_reply, &QNetworkReply::uploadProgress, this, &NetworkTransfer::restartQuietTimer);
    connect(m_reply, &QNetworkReply::requestSent, this, [this] {
        m_requestSent = true;
        restartQuietTimer();
    });
    connect(m_reply, &QNetworkReply::finished, this, &NetworkTransfer::replyFinished);
    restartQuietTimer();
}

NetworkTransfer::~NetworkTransfer()
{
    dropReply();
}

void NetworkTransfer::dropReply()
{
    if (!m_reply)
        return;
    // Disconnected first: the abort reports nothing any more.
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void NetworkTransfer::restartQuietTimer()
{
    m_quiet.start(m_requestSent ? std::chrono::milliseconds(m_limits.stallTime)
                                : std::chrono::milliseconds(m_limits.connectTimeout));
}

void NetworkTransfer::checkAnnouncedSize()
{
    if (isRedirect())
        return;
    // A compressed body's announced size is not what it grows to: that one
    // is counted as it comes.
    if (!m_reply->rawHeader("Content-Encoding").isEmpty())
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > m_limits.maxBodyBytes)
        giveUp(FetchFailureKind::TooLarge, QStringLiteral("body of %1 bytes announced").arg(length.toLongLong()),
               sizeLimitText(m_limits.maxBodyBytes));
}

void NetworkTransfer::readBody()
{
    restartQuietTimer();
    // What a redirect carries is nobody's page.
    if (isRedirect()) {
        m_reply->readAll();
        return;
    }
    // Counted as it is read, decompressed: a chunked or compressed body
    // never announces what it grows to.
    while (m_reply && m_reply->bytesAvailable() > 0) {
        if (m_body.size() + m_reply->bytesAvailable() > m_limits.maxBodyBytes) {
            giveUp(FetchFailureKind::TooLarge, QStringLiteral("body larger than %1 bytes").arg(m_limits.maxBodyBytes),
                   sizeLimitText(m_limits.maxBodyBytes));
            return;
        }
        m_body += m_reply->readAll();
    }
    // Every arrival, not Qt's progress signal, which waits 100 ms between
    // two reports and says nothing of the first bytes of a body that stops.
    if (m_progress && m_reply && m_body.size() > m_reportedBytes) {
        m_reportedBytes = m_body.size();
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        const bool sized = length.isValid() && m_reply->rawHeader("Content-Encoding").isEmpty();
        m_progress(m_reportedBytes, sized ? length.toLongLong() : -1);
    }
}

bool NetworkTransfer::isRedirect() const
{
    switch (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        return m_reply->hasRawHeader("Location");
    default:
        return false;
    }
}

void NetworkTransfer::followRedirect()
{
    const QUrl target = m_reply->url().resolved(QUrl::fromEncoded(m_reply->rawHeader("Location")));
    // An address may come from a web page: nothing but HTTP(S) is ever
    // fetched, not even after a redirect.
    if (!isHttpScheme(target.scheme())) {
        giveUp(FetchFailureKind::RefusedScheme, QStringLiteral("redirect to %1 refused").arg(target.toString()));
        return;
    }
    if (++m_redirects > m_limits.maxRedirects) {
        giveUp(FetchFailureKind::TooManyRedirects, QStringLiteral("more than %1 redirects").arg(m_limits.maxRedirects),
               QString::number(m_limits.maxRedirects));
        return;
    }
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // As browsers do: a 303, or a POST moved by 301 or 302, goes on as a GET.
    const bool becomesGet = status == 303 || ((status == 301 || status == 302) && m_verb == "POST");
    qCDebug(lcFetch).noquote() << m_address << "redirected to" << target.toString();
    dropReply();
    send(target, becomesGet ? QByteArray("GET") : m_verb, becomesGet ? QByteArray() : m_payload);
}

void NetworkTransfer::replyFinished()
{
    readBody();
    if (!m_reply)
        return;
    const QNetworkReply::NetworkError error = m_reply->error();
    const bool answered = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (answered && isRedirect()) {
        followRedirect();
        return;
    }
    if (error == QNetworkReply::NoError || (answered && isStatusOnly(error))) {
        qCDebug(lcFetch).noquote() << "fetched" << m_address << m_body.size() << "bytes";
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        end({std::move(m_body), QString(), status});
        return;
    }
    const FetchFailureKind kind = failureKindOf(error, answered);
    const QString detail =
        kind == FetchFailureKind::TooManyRedirects ? QString::number(m_limits.maxRedirects) : QString::number(error);
    giveUp(kind, m_reply->errorString(), detail);
}

void NetworkTransfer::giveUp(FetchFailureKind kind, const QString& logged, const QString& detail)
{
    qCWarning(lcFetch).noquote() << "fetch of" << m_address << "failed:" << logged;
    end({QByteArray(), fetchFailureMessage(kind, m_address, detail)});
}

void NetworkTransfer::end(TransferResult result)
{
    m_deadline.stop();
    m_quiet.stop();
    dropReply();
    // Last: the receiver may destroy this transfer.
    const Finished finished = std::move(m_finished);
    m_finished = nullptr;
    if (finished)
        finished(std::move(result));
}

} // namespace korvani
