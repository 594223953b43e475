#include "services/BatchFailure.h"

#include "services/ErrorAdvice.h"
#include "services/Transfer.h"

namespace SdkManager {

bool BatchFailure::endsTheQueue(const ErrorCode& error) {
    if (error.isSuccess() || Transfer::isCancellation(error))
        return false;
    if (error.category() == ErrorCategory::Http) {
        // A missing archive (404) or one this account may not have (403) says nothing about the others.
        const std::uint32_t status = error.code();
        return status == 401 || status == 429 || (status >= 500 && status <= 599);
    }
    switch (ErrorAdvice::kindOf(error)) {
    case ErrorAdvice::Kind::Unreachable:
    case ErrorAdvice::Kind::DiskWrite:
        return true;
    default:
        // A damaged archive or one that does not unpack is that archive's own fault. Too little free space
        // is not either: a smaller download after it may still fit, and its message names its own sizes.
        return false;
    }
}

} // namespace SdkManager
