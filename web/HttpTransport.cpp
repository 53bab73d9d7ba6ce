#include "web/HttpTransport.h"

#include "common/SystemError.h"
#include "web/FetchFailure.h"
#include "web/WebLog.h"

#include <curl/curl.h>

#include <memory>

namespace korvani {
namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// The user reads the Chinese message; libcurl's own words go to the log.
[[noreturn]] void fail(CURLcode code, const QString& address, const QString& curlText, const QString& detail = QString())
{
    qCWarning(lcFetch).noquote() << "fetch of" << address << "failed:" << curlText;
    throw SystemError(FetchFailureMessage(FetchFailureKindOf(code), address, detail));
}

void ensureGlobalInit(const QString& address)
{
    // curl_global_init is not thread-safe; doing it once up front keeps
    // curl_easy_init from doing it lazily on some later thread.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK)
        fail(result, address, QString::fromUtf8(curl_easy_strerror(result)));
}

struct BodySink {
    QByteArray bytes;
    std::int64_t limit = 0;
    bool overflowed = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* userdata)
{
    auto* sink = static_cast<BodySink*>(userdata);
    const size_t length = size * count;
    // Counting here also catches chunked and compressed bodies, whose final
    // size the server never announces.
    if (static_cast<std::int64_t>(sink->bytes.size()) + static_cast<std::int64_t>(length) > sink->limit) {
        sink->overflowed = true;
        return 0;
    }
    sink->bytes.append(data, static_cast<qsizetype>(length));
    return length;
}

void check(CURLcode code, const QString& address)
{
    if (code != CURLE_OK)
        fail(code, address, QString::fromUtf8(curl_easy_strerror(code)));
}

QString sizeText(std::int64_t bytes)
{
    constexpr std::int64_t mebibyte = 1024 * 1024;
    return bytes % mebibyte == 0 ? QStringLiteral("%1 MiB").arg(bytes / mebibyte)
                                 : QStringLiteral("%1 字节").arg(bytes);
}

} // namespace

TransportLimits& defaultTransportLimits()
{
    static TransportLimits limits;
    return limits;
}

QByteArray FetchBody(const QString& address, const QString& method, const QString& body,
                     const TransportLimits& limits)
{
    ensureGlobalInit(address);
    CurlHandle curl(curl_easy_init());
    if (!curl)
        fail(CURLE_FAILED_INIT, address, QStringLiteral("curl_easy_init failed"));
    CURL* const h = curl.get();

    char errorText[CURL_ERROR_SIZE] = {};
    BodySink sink;
    sink.limit = limits.maxBodyBytes;
    const QByteArray url = address.toUtf8();
    const QByteArray verb = method.toUtf8();
    const QByteArray payload = body.toUtf8();
    HeaderList headers(curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
    if (!headers)
        fail(CURLE_OUT_OF_MEMORY, address, QStringLiteral("curl_slist_append failed"));

    check(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText), address);
    check(curl_easy_setopt(h, CURLOPT_URL, url.constData()), address);
    // An address may come from a web page: nothing but HTTP(S) is ever fetched,
    // not even after a redirect.
    check(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"), address);
    check(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"), address);
    check(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L), address);
    check(curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.maxRedirects), address);
    check(curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, ""), address);
    check(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connectTimeout.count())), address);
    check(curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L), address);
    check(curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stallTime.count())), address);
    check(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes)), address);
    check(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L), address);
    check(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()), address);
    check(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendBody), address);
    check(curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink), address);
    if (verb == "GET" && payload.isEmpty()) {
        check(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L), address);
    } else {
        check(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb.constData()), address);
        if (!payload.isEmpty()) {
            check(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size())), address);
            check(curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, payload.constData()), address);
        }
    }

    const CURLcode result = curl_easy_perform(h);
    if (sink.overflowed || result == CURLE_FILESIZE_EXCEEDED)
        fail(CURLE_FILESIZE_EXCEEDED, address, QStringLiteral("body larger than %1 bytes").arg(limits.maxBodyBytes),
             sizeText(limits.maxBodyBytes));
    if (result == CURLE_TOO_MANY_REDIRECTS)
        fail(result, address, QString::fromUtf8(errorText), QString::number(limits.maxRedirects));
    if (result != CURLE_OK)
        fail(result, address, errorText[0] != '\0' ? QString::fromUtf8(errorText)
                                                   : QString::fromUtf8(curl_easy_strerror(result)),
             QString::number(static_cast<int>(result)));
    return std::move(sink.bytes);
}

} // namespace korvani
