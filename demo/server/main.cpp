// korvani-demo-site: answers on 127.0.0.1 as every host the program names,
// both to direct requests and as the HTTP proxy the program is pointed at.

#include "DemoContent.h"
#include "DemoServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/socket.h>
#include <string>
#include <thread>

namespace {

struct Options {
    int port = 0;
    std::string logPath;
    korvani::demo::SiteOptions site;
};

void Usage(std::ostream& out)
{
    out << "usage: korvani-demo-site [--port N] [--log FILE] [--publish-version V] [--grow-album CODE:SECONDS]\n"
           "  --port N              port on 127.0.0.1; 0 picks a free one (default)\n"
           "  --log FILE            append one line per request: method, address, Content-Type\n"
           "  --publish-version V   version the update page announces (default 1.1)\n"
           "  --grow-album CODE:SECONDS\n"
           "                        the album /albumplay/CODE.html gains one episode every\n"
           "                        SECONDS seconds from the site's start\n"
           "The chosen port is printed first on stdout as \"PORT N\".\n";
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(std::cout);
            std::exit(0);
        }
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        if (arg == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || port < 0 || port > 65535)
                return false;
            options.port = static_cast<int>(port);
        } else if (arg == "--log") {
            options.logPath = value;
        } else if (arg == "--publish-version") {
            options.site.publishedVersion = value;
        } else if (arg == "--grow-album") {
            const std::size_t colon = value.rfind(':');
            if (colon == std::string::npos || colon == 0)
                return false;
            char* end = nullptr;
            const long seconds = std::strtol(value.c_str() + colon + 1, &end, 10);
            if (*end != '\0' || seconds <= 0)
                return false;
            options.site.growingAlbum = value.substr(0, colon);
            options.site.growEverySeconds = seconds;
        } else {
            return false;
        }
    }
    return true;
}

// One line per request, written and flushed before the answer goes out so a
// test that has its answer can already read the line.
class RequestLog {
public:
    bool Open(const std::string& path)
    {
        file_ = std::fopen(path.c_str(), "a");
        return file_ != nullptr;
    }
    ~RequestLog()
    {
        if (file_)
            std::fclose(file_);
    }
    void Write(const std::string& method, const std::string& address, const std::string& contentType)
    {
        if (!file_)
            return;
        const std::string line = Clean(method) + '\t' + Clean(address) + '\t' + Clean(contentType) + '\n';
        std::lock_guard<std::mutex> lock(mutex_);
        std::fputs(line.c_str(), file_);
        std::fflush(file_);
    }

private:
    static std::string Clean(std::string text)
    {
        for (char& c : text) {
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
        }
        return text;
    }
    std::FILE* file_ = nullptr;
    std::mutex mutex_;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage(std::cerr);
        return 2;
    }
    RequestLog log;
    if (!options.logPath.empty() && !log.Open(options.logPath)) {
        std::cerr << "cannot open log file " << options.logPath << '\n';
        return 1;
    }

    // Signals go to one waiting thread, which stops the server outside of
    // signal-handler context. Blocked before any other thread exists.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const auto started = std::chrono::steady_clock::now();
    korvani::demo::DemoServer server;
    // A browser holds several keep-alive connections through a proxy at once.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // A stop waits for every connection's thread, and clients keep theirs
    // open between requests: an idle one is closed after a second, not five.
    server.set_keep_alive_timeout(1);
    server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
        const korvani::demo::Target target =
            korvani::demo::SplitTarget(korvani::demo::RawTarget(request.target), request.get_header_value("Host"));
        log.Write(request.method, target.address, request.get_header_value("Content-Type"));
        if (request.method != "GET" && request.method != "HEAD") {
            response.status = 405;
            response.set_content("method not allowed\n", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        korvani::demo::SiteOptions site = options.site;
        site.secondsRunning = static_cast<long>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
        korvani::demo::Reply reply = korvani::demo::Serve(target.host, target.path, target.query, site);
        // Left unset, a 200 becomes 206 when the request names a range,
        // which the video element does.
        if (reply.status != 200)
            response.status = reply.status;
        response.set_header("Cache-Control", "no-cache");
        if (reply.contentType.rfind("video/", 0) == 0) {
            response.set_header("Accept-Ranges", "bytes");
            response.set_content(reply.body, reply.contentType);
            return httplib::Server::HandlerResponse::Handled;
        }
        // Pages go out as they are: the library compresses a plain body for
        // any client that accepts "br" at Brotli's slowest quality, seconds
        // for a large album, but never a stream of known length.
        auto body = std::make_shared<const std::string>(std::move(reply.body));
        response.set_content_provider(
            body->size(), reply.contentType,
            [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return sink.write(body->data() + offset, length);
            });
        return httplib::Server::HandlerResponse::Handled;
    });

    // Address reuse only, for a restart while old connections linger; the
    // library's default adds port reuse, with which a second site on the same
    // port binds too and the kernel splits the requests between the two.
    server.set_socket_options([](int sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    int port = options.port;
    errno = 0;
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        const int error = errno;
        std::cerr << "korvani-demo-site: cannot listen on 127.0.0.1:" << options.port;
        if (error == EADDRINUSE)
            std::cerr << ": the port is in use";
        else if (error != 0)
            std::cerr << ": " << std::strerror(error);
        std::cerr << '\n';
        return 1;
    }
    std::cout << "PORT " << port << std::endl;

    std::thread([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    }).detach();

    server.listen_after_bind();
    return 0;
}
