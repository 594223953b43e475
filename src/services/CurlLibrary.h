#pragma once

#include <curl/curl.h>

#include <type_traits>

namespace SdkManager {

// libcurl, loaded and initialised the first time a transfer needs it rather than when the program starts:
// it and the thirty-odd libraries it pulls in were a good part of the time to the first window, which needs
// none of them. Every call loads the library if it is not loaded yet (once, whichever thread comes first).
// When it cannot be loaded the calls fail as libcurl fails to initialise (no handle, CURLE_FAILED_INIT), and
// the reason is in the support log.
class CurlLibrary {
public:
    static CURL* easyInit();
    static void easyCleanup(CURL* handle);
    static void easyReset(CURL* handle);
    static CURLcode easyPerform(CURL* handle);
    // libcurl reads an option's value as a long, a curl_off_t or a pointer: passing an int, which it would
    // read as a long, does not compile.
    template <typename Value> static CURLcode easySetopt(CURL* handle, CURLoption option, Value value) {
        static_assert(std::is_same_v<Value, long> || std::is_same_v<Value, curl_off_t> ||
                          std::is_pointer_v<Value> || std::is_null_pointer_v<Value>,
                      "a libcurl option takes a long, a curl_off_t or a pointer");
        const Api* library = api();
        return library ? library->easySetopt(handle, option, value) : CURLE_FAILED_INIT;
    }
    template <typename Value> static CURLcode easyGetinfo(CURL* handle, CURLINFO info, Value* value) {
        const Api* library = api();
        return library ? library->easyGetinfo(handle, info, value) : CURLE_FAILED_INIT;
    }
    static const char* easyStrerror(CURLcode code);
    static curl_slist* slistAppend(curl_slist* list, const char* text);
    static void slistFreeAll(curl_slist* list);
    static CURLSH* shareInit();
    // The lock and unlock functions, or the kind of data to share (an int, as libcurl reads it).
    template <typename Value> static CURLSHcode shareSetopt(CURLSH* share, CURLSHoption option, Value value) {
        const Api* library = api();
        return library ? library->shareSetopt(share, option, value) : CURLSHE_NOT_BUILT_IN;
    }

private:
    struct Api {
        CURL* (*easyInit)();
        void (*easyCleanup)(CURL*);
        void (*easyReset)(CURL*);
        CURLcode (*easyPerform)(CURL*);
        CURLcode (*easySetopt)(CURL*, CURLoption, ...);
        CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
        const char* (*easyStrerror)(CURLcode);
        curl_slist* (*slistAppend)(curl_slist*, const char*);
        void (*slistFreeAll)(curl_slist*);
        CURLSH* (*shareInit)();
        CURLSHcode (*shareSetopt)(CURLSH*, CURLSHoption, ...);
    };
    // The loaded library's functions, or null when it could not be loaded.
    static const Api* api();
    static const Api* open();
};

} // namespace SdkManager
