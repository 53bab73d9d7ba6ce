#include "platform/QuitOnSignal.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace korvani {
namespace {

int g_signalPipe[2] = {-1, -1};
bool g_quitRequested = false;

// Only async-signal-safe work here: the event loop picks the byte up. The
// socket does not block, so a burst of signals while the event loop is busy
// only drops bytes that would say the same thing.
void onSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject* parent) : QObject(parent)
{
    // Close-on-exec: the browser hand-over starts other programs, which must
    // not inherit the pair.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignal::quitNow);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

QuitOnSignal::~QuitOnSignal()
{
    g_quitRequested = false;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::signal(signal, SIG_DFL);
    for (int& end : g_signalPipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

int QuitOnSignal::exec()
{
    return g_quitRequested ? 0 : QApplication::exec();
}

bool QuitOnSignal::quitRequested()
{
    return g_quitRequested;
}

void QuitOnSignal::quitNow()
{
    char bytes[64];
    while (::read(g_signalPipe[1], bytes, sizeof bytes) > 0) {
    }
    quitProgram();
}

void QuitOnSignal::quitProgram()
{
    g_quitRequested = true;
    QApplication::closeAllWindows();
    // Ends every loop that runs now, a box's included; when the main loop has
    // not started yet, exec() sees the request instead.
    QCoreApplication::exit(0);
}

} // namespace korvani
