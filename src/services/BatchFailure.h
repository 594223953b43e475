#pragma once

#include "core/ErrorCode.h"

namespace SdkManager {

// Whether a failed download speaks for the ones waiting after it. When the server cannot be reached, keeps
// failing, no longer accepts the sign-in, or the disk cannot be written, every download still in the queue
// would meet the same fault, one after the other, each after its own retries and each with its own message;
// the queue ends them at once instead and the user hears of the fault once.
class BatchFailure {
public:
    static bool endsTheQueue(const ErrorCode& error);
};

} // namespace SdkManager
