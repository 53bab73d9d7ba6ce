/*
 * Accepts loopback connections on one thread and serves each on a worker of its own, which reads
 * the request head, records it, chooses an answer, sends it and closes the socket. A connection
 * carries a single request. The pages, the handler, the recorded requests and the lists of workers
 * and open sockets are shared between these threads and the test's thread, under m_mutex. The
 * mutex is not recursive, so code that holds it must not call a method that takes it.
 */
#include "TestHttpServer.h"

#include "ProxyEnvironment.h"

#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace korvani::test {
namespace {

// A code without a case here still gets a well-formed status line: 206 goes out as "206 Status".
QByteArray reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Reads up to the end of the header block; false when the peer went away.
bool readHead(int socket, QByteArray& head)
{
    char buffer[4096];
    // The search covers everything gathered so far, so a blank line split between two reads is
    // still found. Ten seconds of silence or more than 1 MiB without that blank line gives up,
    // which keeps a worker from waiting forever.
    while (!head.contains("\r\n\r\n")) {
        pollfd pfd{socket, POLLIN, 0};
        if (::poll(&pfd, 1, 10000) <= 0)
            return false;
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        head.append(buffer, got);
        if (head.size() > 1024 * 1024)
            return false;
    }
    return true;
}

} // namespace

// A missing header and one with an empty value both come back empty.
QByteArray RecordedRequest::header(const QByteArray& name) const
{
    const auto it = headers.find(name.toLower());
    return it == headers.end() ? QByteArray() : it->second;
}

TestHttpServer::TestHttpServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below. The acceptor
    // thread starts last, when the listener and the port are set.
    address.sin_port = 0;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 64) != 0)
        throw std::runtime_error("test server cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

// The acceptor has to end first, so that no worker or socket is added after the lists are dealt
// with. The flag is set before the shutdown wakes the blocked accept, so the loop leaves instead
// of trying again.
TestHttpServer::~TestHttpServer()
{
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    ::close(m_listener);
    std::vector<std::thread> workers;
    {
        // Shutting the sockets down wakes workers that wait for their client. The threads are
        // moved out and joined after the lock is released, because each worker takes m_mutex to
        // remove its own socket and would otherwise deadlock with the join.
        std::lock_guard lock(m_mutex);
        for (int socket : m_openSockets)
            ::shutdown(socket, SHUT_RDWR);
        workers.swap(m_workers);
    }
    for (std::thread& worker : workers)
        worker.join();
}

QString TestHttpServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void TestHttpServer::setPage(const QString& url, const CannedResponse& response)
{
    std::lock_guard lock(m_mutex);
    m_pages[url] = response;
}

void TestHttpServer::setHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void TestHttpServer::clearPages()
{
    std::lock_guard lock(m_mutex);
    m_pages.clear();
    m_handler = nullptr;
}

QList<RecordedRequest> TestHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QList<RecordedRequest> TestHttpServer::requestsFor(const QString& url) const
{
    QList<RecordedRequest> matching;
    // requests() returns a copy made under the lock, so this loop needs no lock of its own.
    for (const RecordedRequest& request : requests()) {
        if (request.url == url)
            matching.append(request);
    }
    return matching;
}

void TestHttpServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void TestHttpServer::becomeProxyForEverything() const
{
    const QByteArray proxy = origin().toUtf8();
    ::setenv("http_proxy", proxy.constData(), 1);
    ::setenv("https_proxy", proxy.constData(), 1);
    ::unsetenv("HTTP_PROXY");
    ClearProxyBypass();
}

bool TestHttpServer::peerStillThere(int socket, std::chrono::milliseconds interval)
{
    pollfd pfd{socket, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(interval.count()));
    // A timeout (0) means that nothing happened and the peer is still there, while a poll error
    // counts as gone. Data from the client ends the wait before the interval is over.
    if (ready <= 0)
        return ready == 0;
    char buffer[256];
    return ::recv(socket, buffer, sizeof buffer, 0) > 0;
}

void TestHttpServer::writeAll(int socket, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return, where SIGPIPE
        // would end the test process. A send may take only part of the bytes, hence the loop.
        const ssize_t n = ::send(socket, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

void TestHttpServer::acceptLoop()
{
    while (!m_stopping) {
        const int socket = ::accept(m_listener, nullptr, nullptr);
        if (socket < 0) {
            if (m_stopping)
                return;
            continue;
        }
        std::lock_guard lock(m_mutex);
        // The socket is listed before its worker starts, so the worker finds it there when it
        // removes it. Finished threads stay in m_workers until the destructor joins them.
        m_openSockets.push_back(socket);
        m_workers.emplace_back([this, socket] { serve(socket); });
    }
}

// The handler runs with m_mutex held: calls to it never overlap, and it must not call back into
// methods such as setPage or requests.
CannedResponse TestHttpServer::answer(const RecordedRequest& request) const
{
    std::lock_guard lock(m_mutex);
    const auto page = m_pages.find(request.url);
    if (page != m_pages.end())
        return page->second;
    if (m_handler)
        return m_handler(request);
    CannedResponse missing;
    missing.status = 404;
    missing.body = "<html><body>not found</body></html>";
    return missing;
}

void TestHttpServer::serve(int socket)
{
    QByteArray head;
    if (readHead(socket, head)) {
        // Splitting at '\n' leaves a '\r' on the lines, which trimmed() removes. value() gives an
        // empty entry where a malformed request line has too few parts.
        const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        RecordedRequest request;
        request.method = requestLine.value(0);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            // Only the first colon separates, so "Host: a.example:80" keeps its port. A repeated
            // header keeps the last value.
            if (colon > 0)
                request.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
        }
        const QByteArray target = requestLine.value(1);
        request.url = target.startsWith('/') ? QStringLiteral("http://%1%2").arg(QString::fromLatin1(request.header("host")),
                                                                                  QString::fromLatin1(target))
                                             : QString::fromLatin1(target);
        {
            std::lock_guard lock(m_mutex);
            // Recording comes before answering, so a client that has its response can count on the
            // request being in requests().
            m_requests.append(request);
        }
        const CannedResponse response = answer(request);
        if (response.raw) {
            response.raw(socket);
        } else {
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonFor(response.status) + "\r\n";
            if (!response.contentType.isEmpty())
                out += "Content-Type: " + response.contentType + "\r\n";
            for (const auto& [name, value] : response.headers)
                out += name + ": " + value + "\r\n";
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
            // A HEAD reply still states the length of the body it leaves out.
            if (request.method != "HEAD")
                out += response.body;
            writeAll(socket, out);
        }
    }
    ::shutdown(socket, SHUT_WR);
    std::lock_guard lock(m_mutex);
    // Removal and close share one lock, so the destructor cannot shut down a descriptor number
    // that has since been reused.
    std::erase(m_openSockets, socket);
    ::close(socket);
}

} // namespace korvani::test
