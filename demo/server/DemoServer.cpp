/*
 * Serves keep-alive connections for httplib through a stream that rewrites each request's first
 * line before the library parses it. process_and_close_socket owns the accepted socket and one
 * RewritingStream for the whole connection; for each request it calls NextRequest, which fills the
 * stream's buffer and escapes the line, and then process_request, which reads through that same
 * buffer. The buffer must outlive a single request because one recv may bring in the start of the
 * next. RawTarget is the inverse that handlers apply to the target httplib hands them.
 */
#include "DemoServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>

namespace korvani::demo {

// Keeps the first '?' and escapes what follows it up to the last space, so "GET /p?c=A/?&t=%41
// HTTP/1.1" becomes "GET /p?c=A/%3F&t=%2541 HTTP/1.1". Escaping '%' as well is what makes the
// change reversible: a "%3F" the client sent becomes "%253F" and cannot be mistaken for an escaped
// '?'.
std::string EscapeRequestLine(std::string_view line)
{
    const std::size_t firstSpace = line.find(' ');
    const std::size_t lastSpace = line.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace <= firstSpace)
        return std::string(line);
    const std::size_t question = line.find('?', firstSpace);
    // Also true for npos, so a target without a query comes back unchanged.
    if (question >= lastSpace)
        return std::string(line);
    std::string out(line.substr(0, question + 1));
    for (char c : line.substr(question + 1, lastSpace - question - 1)) {
        if (c == '%')
            out += "%25";
        else if (c == '?')
            out += "%3F";
        else
            out += c;
    }
    out += line.substr(lastSpace);
    return out;
}

// Decodes in a single pass and only the two escapes added on the way in: "%253F" gives "%3F", not
// '?'. Other percent sequences are copied as they stand.
std::string RawTarget(std::string_view escapedTarget)
{
    const std::size_t question = escapedTarget.find('?');
    if (question == std::string_view::npos)
        return std::string(escapedTarget);
    std::string out(escapedTarget.substr(0, question + 1));
    for (std::size_t i = question + 1; i < escapedTarget.size(); ++i) {
        // Near the end substr returns fewer than three characters, which match neither escape and
        // are copied one by one.
        const std::string_view rest = escapedTarget.substr(i, 3);
        if (rest == "%25" || rest == "%3F") {
            out += rest == "%25" ? '%' : '?';
            i += 2;
        } else {
            out += escapedTarget[i];
        }
    }
    return out;
}

namespace {

bool WaitFor(int sock, short events, int milliseconds)
{
    pollfd fd{sock, events, 0};
    // A hang-up or error counts as ready, so the caller goes on to recv or send and learns of it
    // there instead of waiting out the timeout.
    return ::poll(&fd, 1, milliseconds) > 0 && (fd.revents & (events | POLLHUP | POLLERR)) != 0;
}

// Leaves ip and port untouched when the lookup fails or the address is not IPv4.
void Endpoint(int sock, bool peer, std::string& ip, int& port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(sock, raw, &length) : ::getsockname(sock, raw, &length)) != 0 ||
        address.ss_family != AF_INET)
        return;
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
    ip = text;
    port = ntohs(v4->sin_port);
}

// A socket whose bytes pass through a buffer, so that each request line can
// be rewritten before httplib reads it.
class RewritingStream final : public httplib::Stream {
public:
    explicit RewritingStream(int sock) : sock_(sock) {}

    // Waits for the next request's first line and rewrites it. False when the
    // client closed, stayed idle too long, or `running` turned false.
    template <typename Running>
    bool NextRequest(std::chrono::seconds idleLimit, Running running)
    {
        const auto deadline = std::chrono::steady_clock::now() + idleLimit;
        std::size_t lineEnd;
        while ((lineEnd = buffer_.find('\n', offset_)) == std::string::npos) {
            // The deadline covers the whole line and is not extended by arriving bytes. The size
            // limit bounds what a client can make the buffer hold without sending a newline.
            if (!running() || std::chrono::steady_clock::now() > deadline || buffer_.size() - offset_ > 65536)
                return false;
            // Waiting in slices of 100 ms lets an idle connection notice a stopped server soon,
            // not after the full idle limit.
            if (!WaitFor(sock_, POLLIN, 100))
                continue;
            char chunk[4096];
            const ssize_t n = ::recv(sock_, chunk, sizeof(chunk), 0);
            if (n <= 0)
                return false;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        const std::string line = EscapeRequestLine(std::string_view(buffer_).substr(offset_, lineEnd - offset_));
        // Drops the bytes already read and puts the rewritten line before its own '\n', keeping
        // headers or further requests that came in the same recv.
        buffer_ = line + buffer_.substr(lineEnd);
        offset_ = 0;
        return true;
    }

    // Buffered bytes must count as readable: they have left the socket, so poll alone would wait
    // for data that is already here.
    bool is_readable() const override { return offset_ < buffer_.size() || WaitFor(sock_, POLLIN, kTimeoutMs); }
    bool is_writable() const override { return WaitFor(sock_, POLLOUT, kTimeoutMs); }

    // Hands out buffered bytes first and goes to the socket only once they are used up, which
    // keeps the byte order. May return fewer bytes than asked for.
    ssize_t read(char* ptr, size_t size) override
    {
        if (offset_ < buffer_.size()) {
            const std::size_t n = std::min(size, buffer_.size() - offset_);
            buffer_.copy(ptr, n, offset_);
            offset_ += n;
            if (offset_ == buffer_.size()) {
                buffer_.clear();
                offset_ = 0;
            }
            return static_cast<ssize_t>(n);
        }
        if (!WaitFor(sock_, POLLIN, kTimeoutMs))
            return -1;
        return ::recv(sock_, ptr, size, 0);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE.
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { Endpoint(sock_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Endpoint(sock_, false, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    static constexpr int kTimeoutMs = 5000;
    int sock_;
    std::string buffer_;
    std::size_t offset_ = 0;
};

} // namespace

bool DemoServer::process_and_close_socket(socket_t sock)
{
    RewritingStream stream(sock);
    bool ok = false;
    for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
        if (!stream.NextRequest(std::chrono::seconds(keep_alive_timeout_sec_), [this] { return is_running(); }))
            break;
        bool closed = false;
        // On the last permitted request the second argument is true, which tells httplib to close
        // the connection after this answer.
        ok = process_request(stream, left == 1, closed, nullptr);
        if (!ok || closed)
            break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    // False as well when no request line ever arrived.
    return ok;
}

} // namespace korvani::demo
