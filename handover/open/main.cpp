// korvani-open: the web browser's way to Korvani (a native-messaging host),
// and a command of its own: korvani-open ADDRESS.

#include "handover/AddressArgument.h"
#include "handover/NativeMessagingHost.h"
#include "handover/OpenInKorvani.h"
#include "text/WebAddress.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

// Exits with 0 when the address was taken, 1 when it was not, and 2 for wrong usage. As a
// browser's host it returns the host's own status instead.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // Comes before the argument count is checked, because a browser may pass two arguments, which
    // would otherwise end in the usage text.
    if (korvani::startedByBrowser(arguments))
        return korvani::runNativeMessagingHost(STDIN_FILENO, STDOUT_FILENO);
    if (arguments.size() != 1) {
        std::fputs("usage: korvani-open ADDRESS\n"
                   "Plays an http or https address in the running Korvani window, or starts Korvani with it.\n",
                   stderr);
        return 2;
    }
    const QString address = korvani::addressFromArgument(arguments.first());
    // The address is checked before any window is contacted or started; both kinds of failure end
    // in the same error text and exit status.
    QString error = korvani::isWebAddress(address) ? korvani::openInKorvani(address)
                                                   : QStringLiteral("not an http or https address: %1").arg(address);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "korvani-open: %s\n", qUtf8Printable(error));
        return 1;
    }
    return 0;
}
