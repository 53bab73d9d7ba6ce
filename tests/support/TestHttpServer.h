#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the tests, running on its own
// threads so that the program's synchronous fetches can reach it. It answers
// origin-form requests and absolute-form ones (as an HTTP proxy does), so with
// http_proxy pointing at it, it stands in for every host the program names.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace korvani::test {

struct RecordedRequest {
    QByteArray method;
    QString url; // always absolute: "http://host/path?query"
    std::map<QByteArray, QByteArray> headers; // names in lower case
    QByteArray header(const QByteArray& name) const;
};

struct CannedResponse {
    int status = 200;
    QByteArray contentType = "text/html";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When set, the server hands the connection's socket to this function
    // instead of writing the response itself (for broken and hostile peers).
    std::function<void(int socket)> raw;
};

class TestHttpServer {
public:
    using Handler = std::function<CannedResponse(const RecordedRequest&)>;

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    quint16 port() const { return m_port; }
    QString origin() const; // "http://127.0.0.1:PORT"

    // Fixed pages by absolute address ("http://host/path"); a handler, when
    // set, answers everything the pages do not.
    void setPage(const QString& url, const CannedResponse& response);
    void setHandler(Handler handler);
    void clearPages();

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsFor(const QString& url) const;
    void clearRequests();

    // Points the fetch thread and Qt WebEngine at this server for every host; must run
    // before the QApplication exists for WebEngine to see it.
    void becomeProxyForEverything() const;

    static void writeAll(int socket, const QByteArray& bytes);
    // Waits up to `interval` for the client to hang up; true while it is
    // still connected (what it sends meanwhile is read and dropped).
    static bool peerStillThere(int socket, std::chrono::milliseconds interval);

private:
    void acceptLoop();
    void serve(int socket);
    CannedResponse answer(const RecordedRequest& request) const;

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_workers;
    std::vector<int> m_openSockets;
    std::map<QString, CannedResponse> m_pages;
    Handler m_handler;
    QList<RecordedRequest> m_requests;
};

} // namespace korvani::test
