#include "services/ConnectionShare.h"

#include "services/CurlLibrary.h"

#include <array>
#include <mutex>

namespace SdkManager {

namespace {

// One lock per kind of shared data, as libcurl asks for them.
std::array<std::mutex, CURL_LOCK_DATA_LAST>& locks() {
    static std::array<std::mutex, CURL_LOCK_DATA_LAST> s_locks;
    return s_locks;
}

void lock(CURL*, curl_lock_data data, curl_lock_access, void*) {
    locks()[static_cast<std::size_t>(data)].lock();
}

void unlock(CURL*, curl_lock_data data, void*) {
    locks()[static_cast<std::size_t>(data)].unlock();
}

CURLSH* createShare() {
    CURLSH* share = CurlLibrary::shareInit();
    if (!share)
        return nullptr;
    CurlLibrary::shareSetopt(share, CURLSHOPT_LOCKFUNC, &lock);
    CurlLibrary::shareSetopt(share, CURLSHOPT_UNLOCKFUNC, &unlock);
    CurlLibrary::shareSetopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    CurlLibrary::shareSetopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    CurlLibrary::shareSetopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return share;
}

} // namespace

CURLSH* ConnectionShare::handle() {
    // Never cleaned up: requests on threads still running at exit may hold it.
    static CURLSH* const s_share = createShare();
    return s_share;
}

} // namespace SdkManager
