#include "web/curl/CurlEngine.h"

#include "common/SystemError.h"
#include "web/FetchFailure.h"
#include "web/WebLog.h"
#include "web/curl/CurlTransfer.h"

#include <exception>
#include <unordered_map>

namespace korvani {
namespace {

class CurlEngine final : public TransferEngine {
public:
    explicit CurlEngine(CurlMultiHandle multi) : m_multi(std::move(multi)) {}
    ~CurlEngine() override
    {
        // Easy handles must leave the multi handle before it goes.
        for (auto& [handle, running] : m_running)
            curl_multi_remove_handle(m_multi.get(), handle);
    }

    QString start(quint64 id, const QString& address, const QString& method, const QString& body,
                  const TransportLimits& limits, Progress progress) override
    {
        try {
            auto transfer = std::make_unique<CurlTransfer>(address, method, body, limits);
            transfer->setProgressFunction(std::move(progress));
            transfer->markStarted();
            const CURLMcode added = curl_multi_add_handle(m_multi.get(), transfer->handle());
            if (added != CURLM_OK) {
                qCWarning(lcFetch).noquote() << "fetch of" << address << "failed:" << curl_multi_strerror(added);
                return fetchFailureMessage(FetchFailureKind::CannotStart, address);
            }
            // Read before the unique_ptr is moved from, because the order in which the arguments
            // of emplace() are evaluated is not fixed.
            CURL* const handle = transfer->handle();
            m_running.emplace(handle, Running{id, std::move(transfer)});
            return QString();
        } catch (const SystemError& error) {
            return error.text(); // logged where it was worded
        } catch (const std::exception& error) {
            qCWarning(lcFetch).noquote() << "fetch of" << address << "failed:" << error.what();
            return fetchFailureMessage(FetchFailureKind::CannotStart, address);
        }
    }

    void cancel(quint64 id) override
    {
        // The map is keyed by the easy handle, which is what libcurl reports back, so finding an
        // id takes a walk. An id that has already finished matches nothing and the call has no
        // effect.
        for (auto it = m_running.begin(); it != m_running.end(); ++it) {
            if (it->second.id == id) {
                curl_multi_remove_handle(m_multi.get(), it->first);
                // Logged before the erase, which destroys the transfer that holds the address.
                qCDebug(lcFetch).noquote() << "cancelled" << it->second.transfer->address();
                m_running.erase(it);
                return;
            }
        }
    }

    void runOnce(const Finished& finished, std::chrono::milliseconds longest) override
    {
        int stillRunning = 0;
        curl_multi_perform(m_multi.get(), &stillRunning);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            const auto it = m_running.find(message->easy_handle);
            if (it == m_running.end())
                continue;
            // Copied out now, because curl_multi_remove_handle() invalidates the message.
            const CURLcode code = message->data.result;
            // Taken out of the map before the callback runs, so a cancel of this id from there
            // finds nothing. The local keeps the transfer alive until its result is built.
            Running running = std::move(it->second);
            m_running.erase(it);
            curl_multi_remove_handle(m_multi.get(), running.transfer->handle());
            finished(running.id, resultOf(*running.transfer, code));
        }
        // Waits even when no transfer is running, and returns early on socket activity, a libcurl
        // timer or a wakeup. A wakeUp() made before this point is remembered, so a command
        // arriving while results are handed out does not wait for `longest`.
        curl_multi_poll(m_multi.get(), nullptr, 0, static_cast<int>(longest.count()), nullptr);
    }

    void wakeUp() override { curl_multi_wakeup(m_multi.get()); }

    static TransferResult resultOf(CurlTransfer& transfer, CURLcode code)
    {
        TransferResult result;
        result.failure = transfer.failureText(code);
        if (!result.failure.isEmpty())
            return result;
        result.body = transfer.takeBody();
        long status = 0;
        curl_easy_getinfo(transfer.handle(), CURLINFO_RESPONSE_CODE, &status);
        result.httpStatus = static_cast<int>(status);
        curl_off_t totalMicroseconds = 0;
        curl_easy_getinfo(transfer.handle(), CURLINFO_TOTAL_TIME_T, &totalMicroseconds);
        qCDebug(lcFetch).noquote() << "fetched" << transfer.address() << result.body.size() << "bytes in"
                                   << totalMicroseconds / 1000 << "ms";
        return result;
    }

private:
    struct Running {
        quint64 id;
        std::unique_ptr<CurlTransfer> transfer;
    };
    // Declared before m_running so that it is destroyed after it: the transfers free their easy
    // handles first.
    CurlMultiHandle m_multi;
    std::unordered_map<CURL*, Running> m_running;
};

// `failure` must point to a string; it is written only when null is returned.
std::unique_ptr<TransferEngine> makeEngine(QString* failure)
{
    try {
        ensureCurlReady();
        CurlMultiHandle multi(curl_multi_init());
        if (!multi)
            throw SystemError(QStringLiteral("curl_multi_init failed"));
        return std::make_unique<CurlEngine>(std::move(multi));
    } catch (const SystemError& error) {
        *failure = error.text();
    } catch (const std::exception& error) {
        *failure = QString::fromLocal8Bit(error.what());
    }
    return nullptr;
}

TransferResult fetch(const QString& address, const QString& method, const QString& body,
                     const TransportLimits& limits)
{
    try {
        CurlTransfer transfer(address, method, body, limits);
        transfer.markStarted();
        return CurlEngine::resultOf(transfer, curl_easy_perform(transfer.handle()));
    } catch (const SystemError& error) {
        return {QByteArray(), error.text()};
    } catch (const std::exception& error) {
        // Logged here because, unlike the SystemError above, this exception has not passed through
        // the transfer's own logging.
        qCWarning(lcFetch).noquote() << "fetch of" << address << "failed:" << error.what();
        return {QByteArray(), fetchFailureMessage(FetchFailureKind::CannotStart, address)};
    }
}

} // namespace

const TransportEntry& curlTransport()
{
    // A local static is ready whenever it is first asked for, even during another file's static
    // initialisation, and its address stays valid afterwards.
    static const TransportEntry entry{&makeEngine, &fetch};
    return entry;
}

} // namespace korvani
