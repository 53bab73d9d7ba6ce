#pragma once
// The HTTP transport as the rest of the program sees it, with no libcurl in
// sight. libcurl and the libraries it brings (TLS, SSH, LDAP, IDN: some
// twenty) live in a module of their own, loaded by the first fetch on the
// thread that makes it (TransportLoader), so that none of them is loaded
// and relocated on the way to the window.
//
// Nothing thrown crosses this interface: the module answers every failure
// with the user's message, worded as FetchFailure words it.

#include "web/HttpTransport.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace korvani {

struct TransferResult {
    QByteArray body;
    QString failure; // empty when the transfer succeeded
    int httpStatus = 0; // the last response's status; 0 when there was none
};

// Any number of transfers driven by one thread: every call but wakeUp() is
// made on that thread.
class TransferEngine {
public:
    // Bytes received so far and the announced size, -1 when not known.
    using Progress = std::function<void(qint64 received, qint64 total)>;
    using Finished = std::function<void(quint64 id, TransferResult result)>;

    virtual ~TransferEngine() = default;

    // Empty when the transfer is under way; else why it could not start.
    virtual QString start(quint64 id, const QString& address, const QString& method, const QString& body,
                          const TransportLimits& limits, Progress progress) = 0;
    // Drops a transfer that has not finished; it is never reported.
    virtual void cancel(quint64 id) = 0;
    // Moves every transfer on and hands each finished one to `finished`,
    // then waits until there is more to do, wakeUp() is called, or `longest`
    // has passed.
    virtual void runOnce(const Finished& finished, std::chrono::milliseconds longest) = 0;
    // Ends the current or the next wait at once; from any thread.
    virtual void wakeUp() = 0;
};

// What the module offers. Both functions are safe to call from any thread.
struct TransportEntry {
    // Null, with the reason in `failure`, when libcurl cannot start.
    std::unique_ptr<TransferEngine> (*makeEngine)(QString* failure);
    // One blocking request on the calling thread.
    TransferResult (*fetch)(const QString& address, const QString& method, const QString& body,
                            const TransportLimits& limits);
};

// Changed with every change of this interface: a module built for another
// version is refused rather than called.
constexpr int kTransportInterfaceVersion = 2;

} // namespace korvani

// The module's one exported symbol: its entry for this interface version, or
// null for any other.
extern "C" {
using KorvaniTransportEntryFunction = const korvani::TransportEntry* (*)(int interfaceVersion);
}
