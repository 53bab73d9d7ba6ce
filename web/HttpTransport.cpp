#include "web/HttpTransport.h"

#include "common/SystemError.h"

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

void ensureGlobalInit()
{
    // curl_global_init is not thread-safe; doing it once up front keeps
    // curl_easy_init from doing it lazily on some later thread.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK)
        throw SystemError(QString::fromUtf8(curl_easy_strerror(result)));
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

void check(CURLcode code)
{
    if (code != CURLE_OK)
        throw SystemError(QString::fromUtf8(curl_easy_strerror(code)));
}

QString sizeText(std::int64_t bytes)
{
    constexpr std::int64_t mebibyte = 1024 * 1024;
    return bytes % mebibyte == 0 ? QStringLiteral("%1 MiB").arg(bytes / mebibyte)
                                 : QStringLiteral("%1 bytes").arg(bytes);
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
    ensureGlobalInit();
    CurlHandle curl(curl_easy_init());
    if (!curl)
        throw SystemError(QStringLiteral("Could not create an HTTP request"));
    CURL* const h = curl.get();

    char errorText[CURL_ERROR_SIZE] = {};
    BodySink sink;
    sink.limit = limits.maxBodyBytes;
    const QByteArray url = address.toUtf8();
    const QByteArray verb = method.toUtf8();
    const QByteArray payload = body.toUtf8();
    HeaderList headers(curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
    if (!headers)
        throw SystemError(QStringLiteral("Out of memory"));

    check(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText));
    check(curl_easy_setopt(h, CURLOPT_URL, url.constData()));
    // An address may come from a web page: nothing but HTTP(S) is ever fetched,
    // not even after a redirect.
    check(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L));
    check(curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.maxRedirects));
    check(curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, ""));
    check(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connectTimeout.count())));
    check(curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L));
    check(curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stallTime.count())));
    check(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes)));
    check(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
    check(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendBody));
    check(curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink));
    if (verb == "GET" && payload.isEmpty()) {
        check(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
    } else {
        check(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb.constData()));
        if (!payload.isEmpty()) {
            check(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size())));
            check(curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, payload.constData()));
        }
    }

    const CURLcode result = curl_easy_perform(h);
    if (sink.overflowed || result == CURLE_FILESIZE_EXCEEDED)
        throw SystemError(QStringLiteral("The response from %1 is larger than %2")
                           .arg(address, sizeText(limits.maxBodyBytes)));
    if (result != CURLE_OK)
        throw SystemError(errorText[0] != '\0' ? QString::fromUtf8(errorText)
                                            : QString::fromUtf8(curl_easy_strerror(result)));
    return std::move(sink.bytes);
}

} // namespace korvani
