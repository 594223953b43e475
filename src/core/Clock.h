#pragma once

#include <wx/datetime.h>

#include <functional>

namespace SdkManager {

// The time as the time-dependent rules see it; tests set it.
class Clock {
public:
    // The local time, to the millisecond.
    static wxDateTime now();
    static void setNowForTesting(std::function<wxDateTime()> now);
    static void reset();
};

} // namespace SdkManager
