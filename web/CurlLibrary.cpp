/*
 * Defines the curl_* functions the program calls and passes each one on to its namesake in a
 * libcurl opened at run time. The first call that needs the library opens it and fills one table
 * of function pointers under a once-flag; later calls read that table without a lock. Forwarders
 * that can be called without a handle test whether the opening worked and otherwise return a
 * failure value or text of their own. Those that need a handle make no such test, so the handle
 * must come from a successful init call.
 */
#include "web/CurlLibrary.h"

// The forwarders below take the place of libcurl's own definitions; the
// type-checking macros of curl.h would rename them.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <dlfcn.h>
#include <mutex>

namespace korvani {
namespace {

// The library's file name with its ABI version, as the dynamic linker would
// have looked it up.
constexpr const char* kCurlLibrary = KORVANI_CURL_SONAME;
constexpr const char* kNotOpenText = "libcurl (" KORVANI_CURL_SONAME ") could not be opened";

// The pointer types come from curl.h's own declarations, so the casts in lookUp() follow the
// header. A further forwarder needs a field here, a lookup in open() and a definition below.
struct CurlFunctions {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_multi_perform) multiPerform = nullptr;
    decltype(&::curl_multi_poll) multiPoll = nullptr;
    decltype(&::curl_multi_wakeup) multiWakeup = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_strerror) multiStrerror = nullptr;
};

std::once_flag g_opening;
// Written once under g_opening, read only after it.
CurlFunctions g_curl;
// Set only after every lookup succeeded; while it is false, the pointers in g_curl are null.
bool g_open = false;

// The type of the field passed in decides the cast, so a name paired with the wrong field compiles
// but calls through a wrong signature.
template <typename Function>
bool lookUp(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Returns normally on failure too, which completes the std::call_once: a failed opening is final
// and is not tried again in this process.
void open()
{
    // Kept open for the life of the process, as a linked library would be.
    void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return;
    // Filled locally and copied whole at the end, so one missing function leaves g_curl untouched
    // rather than half usable. The && chain stops at the first name not found.
    CurlFunctions f;
    const bool complete = lookUp(library, "curl_global_init", f.globalInit) &&
                          lookUp(library, "curl_easy_init", f.easyInit) &&
                          lookUp(library, "curl_easy_setopt", f.easySetopt) &&
                          lookUp(library, "curl_easy_perform", f.easyPerform) &&
                          lookUp(library, "curl_easy_cleanup", f.easyCleanup) &&
                          lookUp(library, "curl_easy_getinfo", f.easyGetinfo) &&
                          lookUp(library, "curl_easy_strerror", f.easyStrerror) &&
                          lookUp(library, "curl_slist_append", f.slistAppend) &&
                          lookUp(library, "curl_slist_free_all", f.slistFreeAll) &&
                          lookUp(library, "curl_multi_init", f.multiInit) &&
                          lookUp(library, "curl_multi_add_handle", f.multiAddHandle) &&
                          lookUp(library, "curl_multi_remove_handle", f.multiRemoveHandle) &&
                          lookUp(library, "curl_multi_perform", f.multiPerform) &&
                          lookUp(library, "curl_multi_poll", f.multiPoll) &&
                          lookUp(library, "curl_multi_wakeup", f.multiWakeup) &&
                          lookUp(library, "curl_multi_info_read", f.multiInfoRead) &&
                          lookUp(library, "curl_multi_cleanup", f.multiCleanup) &&
                          lookUp(library, "curl_multi_strerror", f.multiStrerror);
    if (!complete)
        return;
    g_curl = f;
    g_open = true;
}

// The functions, for a call that needs a handle, which only an open
// library can have given out.
const CurlFunctions& curl()
{
    // Going through the once-flag on each call also makes the finished table visible to whichever
    // thread is calling.
    openCurlLibrary();
    return g_curl;
}

} // namespace

bool openCurlLibrary()
{
    std::call_once(g_opening, open);
    return g_open;
}

// Asks the dynamic linker and not g_open, so it neither triggers the opening nor depends on who
// loaded the library.
bool curlLibraryIsOpen()
{
    // A library already open is only counted once more: give that back.
    void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return false;
    dlclose(library);
    return true;
}

} // namespace korvani

using korvani::curl;
using korvani::openCurlLibrary;

extern "C" {

CURLcode curl_global_init(long flags)
{
    return openCurlLibrary() ? curl().globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init()
{
    return openCurlLibrary() ? curl().easyInit() : nullptr;
}

// A variadic call cannot be passed on as it is, so the argument is read here and handed over
// again. The tests run upwards through libcurl's ranges: CURLOPT_TIMEOUT_MS (155) is read as a
// long, CURLOPT_URL (10002) as a pointer, CURLOPT_INFILESIZE_LARGE (30115) as a curl_off_t. va_arg
// converts nothing, so callers must pass exactly that type: 1L, not 1.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    // One argument, of the type the option's number range stands for.
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = curl().easySetopt(handle, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_OFF_T)
        result = curl().easySetopt(handle, option, va_arg(arguments, void*)); // data and function pointers
    else if (option < CURLOPTTYPE_BLOB)
        result = curl().easySetopt(handle, option, va_arg(arguments, curl_off_t));
    else
        result = curl().easySetopt(handle, option, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

CURLcode curl_easy_perform(CURL* handle)
{
    return curl().easyPerform(handle);
}

void curl_easy_cleanup(CURL* handle)
{
    // A null handle may mean that the library never opened, and then easyCleanup is null as well;
    // the test keeps that pointer from being called.
    if (handle)
        curl().easyCleanup(handle);
}

// The pointer goes through untyped; libcurl writes through it as `info` demands, so the caller's
// variable must have the matching type.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    // Every piece of information is written through a pointer.
    va_list arguments;
    va_start(arguments, info);
    const CURLcode result = curl().easyGetinfo(handle, info, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

const char* curl_easy_strerror(CURLcode code)
{
    // Both texts have static storage, so the caller frees neither.
    return openCurlLibrary() ? curl().easyStrerror(code) : korvani::kNotOpenText;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    return openCurlLibrary() ? curl().slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    // As in curl_easy_cleanup(), an empty list must not reach a function pointer that may be null.
    if (list)
        curl().slistFreeAll(list);
}

CURLM* curl_multi_init()
{
    return openCurlLibrary() ? curl().multiInit() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle)
{
    return curl().multiAddHandle(multi, handle);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle)
{
    return curl().multiRemoveHandle(multi, handle);
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    return curl().multiPerform(multi, running);
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* extra, unsigned int extraCount, int timeoutMs, int* ready)
{
    return curl().multiPoll(multi, extra, extraCount, timeoutMs, ready);
}

// Meant for a thread other than the one waiting in curl_multi_poll(); the forwarder only reads the
// table, so it needs no lock of its own.
CURLMcode curl_multi_wakeup(CURLM* multi)
{
    return curl().multiWakeup(multi);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
{
    return curl().multiInfoRead(multi, queued);
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    // Null counts as nothing to clean up and succeeds without opening the library.
    return multi ? curl().multiCleanup(multi) : CURLM_OK;
}

const char* curl_multi_strerror(CURLMcode code)
{
    return openCurlLibrary() ? curl().multiStrerror(code) : korvani::kNotOpenText;
}

} // extern "C"
