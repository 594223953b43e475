/*
 * Binds to libcurl at run time and forwards calls through a table of function pointers. The first
 * call of any wrapper reaches api(), which runs open() once: load the library, look up each
 * function, initialise libcurl, then publish the table. Each wrapper handles a null table itself,
 * so callers see an ordinary libcurl failure and need no check of their own.
 */
#include "services/CurlLibrary.h"

#include "services/SupportLog.h"

#include <dlfcn.h>

#include <string>

namespace SdkManager {

namespace {

// The library's name for the interface these headers describe (unchanged since libcurl 7.16).
const char* const LibraryName = "libcurl.so.4";

// The cast takes its signature from the variable passed in, so that variable's declared type must
// match the C function exactly; nothing checks it at run time.
template <typename Function> bool find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

} // namespace

// A failed load is remembered as null too: later calls fail at once, without another attempt or
// another log entry.
const CurlLibrary::Api* CurlLibrary::api() {
    // Loaded once; a thread that comes while another loads waits for it.
    static const Api* const s_api = open();
    return s_api;
}

const CurlLibrary::Api* CurlLibrary::open() {
    // RTLD_NOW resolves the library's functions here, so an unresolved one fails the load instead
    // of a later transfer. RTLD_LOCAL keeps its names from libraries loaded afterwards.
    void* library = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        SupportLog::write(std::string("libcurl could not be loaded: ") + (reason ? reason : LibraryName));
        return nullptr;
    }
    // Static because the returned pointer is used long after open() ends.
    static Api api;
    CURLcode (*globalInit)(long) = nullptr;
    // The first name not found ends the chain and leaves the later pointers null, so an incomplete
    // table must not be returned.
    const bool complete = find(library, "curl_global_init", globalInit) &&
                          find(library, "curl_easy_init", api.easyInit) &&
                          find(library, "curl_easy_cleanup", api.easyCleanup) &&
                          find(library, "curl_easy_reset", api.easyReset) &&
                          find(library, "curl_easy_perform", api.easyPerform) &&
                          find(library, "curl_easy_setopt", api.easySetopt) &&
                          find(library, "curl_easy_getinfo", api.easyGetinfo) &&
                          find(library, "curl_easy_strerror", api.easyStrerror) &&
                          find(library, "curl_slist_append", api.slistAppend) &&
                          find(library, "curl_slist_free_all", api.slistFreeAll) &&
                          find(library, "curl_share_init", api.shareInit) &&
                          find(library, "curl_share_setopt", api.shareSetopt);
    if (!complete) {
        SupportLog::write(std::string("libcurl could not be loaded: ") + LibraryName + " lacks a function");
        return nullptr;
    }
    const CURLcode initialised = globalInit(CURL_GLOBAL_ALL);
    if (initialised != CURLE_OK) {
        SupportLog::write(std::string("libcurl could not be initialised: ") + api.easyStrerror(initialised));
        return nullptr;
    }
    // Never unloaded: transfers on threads still running at exit may be inside it.
    return &api;
}

CURL* CurlLibrary::easyInit() {
    const Api* library = api();
    return library ? library->easyInit() : nullptr;
}

void CurlLibrary::easyCleanup(CURL* handle) {
    if (const Api* library = api(); library && handle)
        library->easyCleanup(handle);
}

void CurlLibrary::easyReset(CURL* handle) {
    if (const Api* library = api(); library && handle)
        library->easyReset(handle);
}

CURLcode CurlLibrary::easyPerform(CURL* handle) {
    const Api* library = api();
    return library ? library->easyPerform(handle) : CURLE_FAILED_INIT;
}

const char* CurlLibrary::easyStrerror(CURLcode code) {
    const Api* library = api();
    return library ? library->easyStrerror(code) : "libcurl is not installed";
}

// On null the old list is unchanged and still the caller's to free, so keep its pointer until the
// result is known.
curl_slist* CurlLibrary::slistAppend(curl_slist* list, const char* text) {
    const Api* library = api();
    return library ? library->slistAppend(list, text) : nullptr;
}

void CurlLibrary::slistFreeAll(curl_slist* list) {
    if (const Api* library = api(); library && list)
        library->slistFreeAll(list);
}

CURLSH* CurlLibrary::shareInit() {
    const Api* library = api();
    return library ? library->shareInit() : nullptr;
}

} // namespace SdkManager
