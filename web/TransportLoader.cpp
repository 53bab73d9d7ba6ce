#include "web/TransportLoader.h"

#include "web/WebLog.h"

#include <QByteArray>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <climits>

namespace korvani {
namespace {

std::atomic<const TransportEntry*> builtIn{nullptr};

// The folder of the running executable, from the kernel rather than argv[0]
// or the environment: the module loaded is the one installed beside it.
QByteArray executableFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof path))
        return QByteArray();
    const QByteArray executable(path, length);
    return executable.left(executable.lastIndexOf('/') + 1);
}

struct LoadedTransport {
    const TransportEntry* entry = nullptr;
    QString failure;
};

LoadedTransport loadModule()
{
    const QByteArray folder = executableFolder();
    if (folder.isEmpty())
        return {nullptr, QStringLiteral("the program's own folder is unknown")};
    const QByteArray path = folder + kTransportModuleName;
    // Never closed: libcurl's TLS library stays loaded whatever is done.
    void* const module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return {nullptr, QString::fromLocal8Bit(dlerror())};
    const auto entryFunction =
        reinterpret_cast<KorvaniTransportEntryFunction>(dlsym(module, "korvani_transport_entry"));
    if (!entryFunction)
        return {nullptr, QStringLiteral("%1 has no transport entry").arg(QString::fromLocal8Bit(path))};
    const TransportEntry* const entry = entryFunction(kTransportInterfaceVersion);
    if (!entry)
        return {nullptr, QStringLiteral("%1 was built for another version of the program")
                             .arg(QString::fromLocal8Bit(path))};
    qCDebug(lcFetch).noquote() << "transport loaded from" << QString::fromLocal8Bit(path);
    return {entry, QString()};
}

} // namespace

void useBuiltInTransport(const TransportEntry* entry)
{
    builtIn.store(entry);
}

const TransportEntry* transportEntry(QString* failure)
{
    if (const TransportEntry* entry = builtIn.load())
        return entry;
    static const LoadedTransport loaded = [] {
        LoadedTransport result = loadModule();
        if (!result.entry)
            qCWarning(lcFetch).noquote() << "no transport:" << result.failure;
        return result;
    }();
    if (!loaded.entry && failure)
        *failure = loaded.failure;
    return loaded.entry;
}

} // namespace korvani
