#pragma once
// One HTTP(S) request set up on a libcurl easy handle, with everything libcurl
// reads from or writes to while it runs. The blocking fetch performs it
// directly; CurlEngine adds it to its multi handle. Either way the
// limits, the protocols and the failure texts are the same.

#include "web/FetchFailure.h"
#include "web/HttpTransport.h"

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <memory>

namespace korvani {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using CurlMultiHandle = std::unique_ptr<CURLM, CurlMultiDeleter>;

// The kind of failure a libcurl result code stands for.
FetchFailureKind fetchFailureKindOf(CURLcode code);

// Initialises libcurl once for the process, before its first transfer (on
// the thread that loads the transport). Raises SystemError when libcurl
// cannot start.
void ensureCurlReady();

class CurlTransfer {
public:
    // Bytes received so far and the announced size, -1 when not known.
    using ProgressFunction = std::function<void(qint64 received, qint64 total)>;

    // Raises SystemError (worded as failureText words it) when the request
    // cannot be set up.
    CurlTransfer(const QString& address, const QString& method, const QString& body, const TransportLimits& limits);
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* handle() const { return m_handle.get(); }
    const QString& address() const { return m_address; }

    // Called on the thread that runs the transfer, as bytes arrive.
    void setProgressFunction(ProgressFunction function) { m_progress = std::move(function); }

    // The deadline is told apart from the other time-outs by the time spent.
    void markStarted() { m_started = std::chrono::steady_clock::now(); }

    // The user's message for how the transfer ended, empty when it
    // succeeded; libcurl's own text goes to the log. The one place that words
    // a transfer's failure, for the synchronous and the asynchronous fetch.
    QString failureText(CURLcode result) const;

    QByteArray takeBody() { return std::move(m_body); }

private:
    static size_t appendBody(char* data, size_t size, size_t count, void* self);
    static int reportProgress(void* self, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t);

    QString m_address;
    TransportLimits m_limits;
    QByteArray m_url;
    QByteArray m_verb;
    CurlEasyHandle m_handle;
    CurlHeaderList m_headers;
    char m_errorText[CURL_ERROR_SIZE] = {};
    QByteArray m_body;
    bool m_overflowed = false;
    ProgressFunction m_progress;
    qint64 m_reportedBytes = 0;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
};

} // namespace korvani
