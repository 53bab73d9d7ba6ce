/*
 * Holds the settings, the received bytes and the failure wording of one request on a libcurl easy
 * handle. The constructor checks the address and sets the options; the owner then runs the handle,
 * during which libcurl calls appendBody() and reportProgress() with a pointer to the object.
 * Afterwards failureText() must be asked before the body is used, as it weighs libcurl's code
 * against the overflow flag and the elapsed time. libcurl keeps pointers to the object, its error
 * buffer and its header list, so the object must stay at one address while the handle is in use.
 */
#include "web/curl/CurlTransfer.h"

#include "common/SystemError.h"
#include "text/WebAddress.h"
#include "web/FetchFailure.h"
#include "web/WebLog.h"

namespace korvani {
namespace {

// The user reads the Chinese message; libcurl's own words go to the log.
SystemError failure(CURLcode code, const QString& address, const QString& curlText, const QString& detail = QString())
{
    // The error is returned, not thrown: the constructor throws it, while failureText() only takes
    // its text.
    qCWarning(lcFetch).noquote() << "fetch of" << address << "failed:" << curlText;
    return SystemError(fetchFailureMessage(fetchFailureKindOf(code), address, detail));
}

// The size cap as the failure message names it: exact, in MiB when whole.
QString sizeLimitText(std::int64_t bytes)
{
    // The default cap of 67108864 bytes gives "64 MiB", while 1000 bytes gives "1000 字节".
    constexpr std::int64_t mebibyte = 1024 * 1024;
    return bytes % mebibyte == 0 ? QStringLiteral("%1 MiB").arg(bytes / mebibyte)
                                 : QStringLiteral("%1 字节").arg(bytes);
}

QString durationText(std::chrono::milliseconds duration)
{
    // 120000 ms gives "120 秒" and 1500 ms gives "1500 毫秒", so nothing is rounded away.
    return duration.count() % 1000 == 0 ? QStringLiteral("%1 秒").arg(duration.count() / 1000)
                                        : QStringLiteral("%1 毫秒").arg(duration.count());
}

} // namespace

// Groups libcurl's codes into the kinds the user is told about. A body stopped by appendBody()
// ends as a write error, which has no case here, so failureText() replaces it with
// CURLE_FILESIZE_EXCEEDED beforehand.
FetchFailureKind fetchFailureKindOf(CURLcode code)
{
    switch (code) {
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
        return FetchFailureKind::CannotStart;
    case CURLE_URL_MALFORMAT:
        return FetchFailureKind::BadAddress;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return FetchFailureKind::RefusedScheme;
    case CURLE_COULDNT_RESOLVE_HOST:
        return FetchFailureKind::CannotResolveHost;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return FetchFailureKind::CannotResolveProxy;
    case CURLE_COULDNT_CONNECT:
        return FetchFailureKind::CannotConnect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return FetchFailureKind::SecureConnection;
    case CURLE_OPERATION_TIMEDOUT:
        return FetchFailureKind::TimedOut;
    case CURLE_TOO_MANY_REDIRECTS:
        return FetchFailureKind::TooManyRedirects;
    case CURLE_FILESIZE_EXCEEDED:
        return FetchFailureKind::TooLarge;
    case CURLE_GOT_NOTHING:
        return FetchFailureKind::NothingReceived;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return FetchFailureKind::CutOff;
    // libcurl has many more codes than these; failureText() passes the number along as the detail.
    default:
        return FetchFailureKind::Other;
    }
}

void ensureCurlReady()
{
    // Once, behind a thread-safe static: curl_global_init must not run twice
    // at once, nor lazily inside some later curl_easy_init.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    // The result is kept for the process, so a failed start is thrown again on each call and not
    // retried.
    if (result != CURLE_OK)
        throw failure(result, QString(), QString::fromUtf8(curl_easy_strerror(result)));
}

CurlTransfer::CurlTransfer(const QString& address, const QString& method, const QString& body,
                           const TransportLimits& limits)
    : m_address(address), m_limits(limits), m_url(address.toUtf8()), m_verb(method.toUtf8())
{
    // libcurl would cut the text at a NUL and put http:// before an address
    // that names no scheme: what is fetched must be what was checked.
    if (!isFetchableAddress(address))
        throw failure(CURLE_UNSUPPORTED_PROTOCOL, address, QStringLiteral("not an http or https address as it stands"));
    ensureCurlReady();
    m_handle.reset(curl_easy_init());
    if (!m_handle)
        throw failure(CURLE_FAILED_INIT, address, QStringLiteral("curl_easy_init failed"));
    // libcurl does not copy this list, so it is held in a member for as long as the handle may use
    // it.
    m_headers.reset(curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
    if (!m_headers)
        throw failure(CURLE_OUT_OF_MEMORY, address, QStringLiteral("curl_slist_append failed"));
    CURL* const h = m_handle.get();
    const QByteArray payload = body.toUtf8();
    // An option that libcurl rejects ends the construction; going on could silently lose a limit
    // or the protocol restriction.
    const auto check = [&address](CURLcode code) {
        if (code != CURLE_OK)
            throw failure(code, address, QString::fromUtf8(curl_easy_strerror(code)));
    };

    check(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_errorText));
    check(curl_easy_setopt(h, CURLOPT_URL, m_url.constData()));
    // An address may come from a web page: nothing but HTTP(S) is ever fetched,
    // not even after a redirect.
    check(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L));
    // With the default of 10, the eleventh redirect ends the transfer with
    // CURLE_TOO_MANY_REDIRECTS.
    check(curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.maxRedirects));
    check(curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, ""));
    check(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connectTimeout.count())));
    // Works together with the next option. A stall ends with CURLE_OPERATION_TIMEDOUT, the same
    // code as the connect timeout and the deadline, which is why failureText() looks at the clock.
    check(curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L));
    check(curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stallTime.count())));
    check(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.deadline.count())));
    // Refuses a body whose announced size is over the cap; appendBody() counts the bytes that
    // actually arrive.
    check(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes)));
    // Keeps libcurl from using signals for its timeouts, which a program with several threads
    // cannot allow.
    check(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_headers.get()));
    check(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlTransfer::appendBody));
    check(curl_easy_setopt(h, CURLOPT_WRITEDATA, this));
    check(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::reportProgress));
    check(curl_easy_setopt(h, CURLOPT_XFERINFODATA, this));
    // libcurl leaves progress callbacks off by default; without this reportProgress() would not be
    // called.
    check(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
    // A GET with a body takes the other branch, where the verb is set by name and the body
    // attached: "GET" with "a=1" goes out as a GET carrying three bytes.
    if (m_verb == "GET" && payload.isEmpty()) {
        check(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
    } else {
        check(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m_verb.constData()));
        if (!payload.isEmpty()) {
            // The size must be set before the copy, which otherwise measures the text up to its
            // first NUL. The copy itself is needed because `payload` ends with this constructor.
            check(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size())));
            check(curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, payload.constData()));
        }
    }
}

// Takes a chunk whole or not at all. With a cap of 100 and 90 bytes held, a chunk of 10 is
// accepted, since 100 is not over the cap, and one of 11 is refused.
size_t CurlTransfer::appendBody(char* data, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    const size_t length = size * count;
    // Counting here also catches chunked and compressed bodies, whose final
    // size the server never announces.
    if (static_cast<std::int64_t>(transfer->m_body.size()) + static_cast<std::int64_t>(length) >
        transfer->m_limits.maxBodyBytes) {
        // Accepting fewer bytes than were offered makes libcurl stop with a write error; the flag
        // records the real cause for failureText().
        transfer->m_overflowed = true;
        return 0;
    }
    transfer->m_body.append(data, static_cast<qsizetype>(length));
    return length;
}

int CurlTransfer::reportProgress(void* self, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    // libcurl calls this at least once a second even when nothing moves.
    if (transfer->m_progress && received > 0 && received != transfer->m_reportedBytes) {
        // Remembering the last count drops repeated calls without new bytes. libcurl gives a total
        // of 0 when the size is unknown, which is passed on as -1.
        transfer->m_reportedBytes = received;
        transfer->m_progress(received, total > 0 ? total : -1);
    }
    // Zero lets the transfer continue; a cancel goes through the engine instead.
    return 0;
}

// Returns an empty text on success. The checks run from the most specific cause to the general
// one, and each failure is logged on the way.
QString CurlTransfer::failureText(CURLcode result) const
{
    if (m_overflowed || result == CURLE_FILESIZE_EXCEEDED)
        return failure(CURLE_FILESIZE_EXCEEDED, m_address,
                       QStringLiteral("body larger than %1 bytes").arg(m_limits.maxBodyBytes),
                       sizeLimitText(m_limits.maxBodyBytes))
            .text();
    // libcurl may leave the buffer untouched, in which case the standard text for the code is
    // used.
    const QString curlText = m_errorText[0] != '\0' ? QString::fromUtf8(m_errorText)
                                                    : QString::fromUtf8(curl_easy_strerror(result));
    // libcurl rounds its clock to milliseconds and may end the transfer a
    // little before ours says the deadline has passed.
    constexpr auto clockSlack = std::chrono::milliseconds(20);
    // With the default limits, a connect timeout after 60 s is below the 120 s deadline and is
    // worded as an ordinary timeout, while an end at 119.985 s plus the 20 ms slack reaches
    // 120.005 s and counts as past the deadline.
    if (result == CURLE_OPERATION_TIMEDOUT &&
        std::chrono::steady_clock::now() - m_started + clockSlack >= m_limits.deadline) {
        qCWarning(lcFetch).noquote() << "fetch of" << m_address << "failed:" << curlText;
        return fetchFailureMessage(FetchFailureKind::PastDeadline, m_address, durationText(m_limits.deadline));
    }
    // Kept apart because its detail is the redirect limit, not libcurl's error number.
    if (result == CURLE_TOO_MANY_REDIRECTS)
        return failure(result, m_address, curlText, QString::number(m_limits.maxRedirects)).text();
    if (result != CURLE_OK)
        return failure(result, m_address, curlText, QString::number(static_cast<int>(result))).text();
    // An HTTP error status such as 404 ends here too, because CURLOPT_FAILONERROR is not set.
    return QString();
}

} // namespace korvani
