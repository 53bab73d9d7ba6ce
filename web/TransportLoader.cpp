/*
 * Decides which transport the process uses and hands out its table of functions. A built-in entry
 * wins; otherwise the first call to transportEntry() loads the module from the executable's folder
 * and keeps the outcome, good or bad. Callers on several threads share that one result.
 */
#include "web/TransportLoader.h"

#include "web/WebLog.h"

#include <QByteArray>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <climits>

namespace korvani {
namespace {

// Constant-initialised, so another file's static initialiser can store into it before main()
// whatever the order of initialisation.
std::atomic<const TransportEntry*> builtIn{nullptr};

// The folder of the running executable, from the kernel rather than argv[0]
// or the environment: the module loaded is the one installed beside it.
QByteArray executableFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink() adds no terminating NUL and cuts a long path silently, so a completely filled
    // buffer counts as a failure.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof path))
        return QByteArray();
    const QByteArray executable(path, length);
    // Keeps the slash so the module name can be appended directly: "/opt/app/tool" gives
    // "/opt/app/".
    return executable.left(executable.lastIndexOf('/') + 1);
}

struct LoadedTransport {
    const TransportEntry* entry = nullptr;
    QString failure;
};

LoadedTransport loadBesideExecutable()
{
    LoadedTransport loaded;
    const QByteArray folder = executableFolder();
    if (folder.isEmpty())
        loaded.failure = QStringLiteral("the program's own folder is unknown");
    else
        loaded.entry = loadTransportModule(folder + kTransportModuleName, &loaded.failure);
    if (!loaded.entry)
        qCWarning(lcFetch).noquote() << "no transport:" << loaded.failure;
    return loaded;
}

} // namespace

const TransportEntry* loadTransportModule(const QByteArray& path, QString* failure)
{
    const QString name = QString::fromLocal8Bit(path);
    // Never closed once accepted: libcurl's TLS library would stay loaded
    // whatever is done.
    void* const module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        *failure = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    // Clears any older error, so that the text read after dlsym() belongs to that lookup.
    dlerror();
    const auto entryFunction =
        reinterpret_cast<KorvaniTransportEntryFunction>(dlsym(module, "korvani_transport_entry"));
    if (!entryFunction) {
        const char* const why = dlerror();
        *failure = QStringLiteral("%1 has no transport entry (%2)")
                       .arg(name, why ? QString::fromLocal8Bit(why) : QStringLiteral("null"));
        // The reason was copied into `failure` first, as dlclose() may replace the text dlerror()
        // returned.
        dlclose(module);
        return nullptr;
    }
    const TransportEntry* const entry = entryFunction(kTransportInterfaceVersion);
    if (!entry) {
        *failure = QStringLiteral("%1 was built for another version of the program").arg(name);
        dlclose(module);
        return nullptr;
    }
    qCDebug(lcFetch).noquote() << "transport loaded from" << name;
    return entry;
}

// Only the pointer is kept, so the entry must live as long as the process uses it.
void useBuiltInTransport(const TransportEntry* entry)
{
    builtIn.store(entry);
}

const TransportEntry* transportEntry(QString* failure)
{
    if (const TransportEntry* entry = builtIn.load())
        return entry;
    // Initialised once, with concurrent callers waiting for it. A failed load is remembered as
    // well and is not tried again.
    static const LoadedTransport loaded = loadBesideExecutable();
    if (!loaded.entry && failure)
        *failure = loaded.failure;
    return loaded.entry;
}

} // namespace korvani
