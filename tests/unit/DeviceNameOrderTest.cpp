#include "devices/Device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

using namespace SdkManager;

namespace {

std::shared_ptr<Device> named(const wxString& displayName) {
    return std::make_shared<Device>("id", displayName, "Group", false);
}

enum class Order { First, Second, Equal };

struct NameCase {
    const char* a; // UTF-8
    const char* b;
    Order expected;
};

} // namespace

TEST(DeviceNameOrder, ComparesDisplayNames) {
    const NameCase cases[] = {
        {"Model 40", "Model 120", Order::First}, // numbers compare by value
        {"Unit 9", "Unit 10", Order::First},
        {"Model", "Model 2", Order::First},    // a shorter token list sorts first
        {"Unit 09", "Unit 9", Order::First},   // equal values fall back to text: "09" before "9"
        {"alpha", "Beta", Order::First},       // case is ignored...
        {"Comet", "comet", Order::Equal},      // ...so names differing only in case are equal
        {"R\xC4\x93mu", "Remu", Order::Equal}, // U+0113 reads as "e"
        {"R\xC4\x92MU", "remu", Order::Equal}, // and so does its capital, once lower-cased
        {"R\xC4\x93mu 2", "Remu 10", Order::First},
        {"Crest  40", "Crest 40", Order::First}, // equal tokens: the whole text decides
        {"Crest 40", "Crest 1a", Order::Second}, // a token that is not a number compares as text
        {"Spoke 7 Pro", "Spoke 7X Pro", Order::First},
        {"Unit -1", "Unit 1", Order::First},                    // a sign is part of a number
        {"Unit 99999999999999999999", "Unit 2", Order::Second}, // too large for a number: text order
    };
    for (const NameCase& c : cases) {
        const auto a = named(wxString::FromUTF8(c.a));
        const auto b = named(wxString::FromUTF8(c.b));
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(compareDeviceNames(a, b), c.expected == Order::First);
        EXPECT_EQ(compareDeviceNames(b, a), c.expected == Order::Second);
    }
}

TEST(DeviceNameOrder, InconsistentMixesStillSortAndKeepEveryRecord) {
    // 9 < 10 by value, "10" < "1a" and "1a" < "9" as text: a cycle that std::sort may run off the end with.
    std::vector<std::shared_ptr<Device>> devices;
    const char* tokens[] = {"10", "9", "1a", "10 b", "9 a", "1a 1", "2", "02", "x"};
    for (int copy = 0; copy < 40; ++copy)
        for (const char* token : tokens)
            devices.push_back(named(wxString::Format("Unit %s", token)));
    const std::set<Device*> before = [&] {
        std::set<Device*> all;
        for (const auto& device : devices)
            all.insert(device.get());
        return all;
    }();

    std::stable_sort(devices.begin(), devices.end(), compareDeviceNames);

    std::set<Device*> after;
    for (const auto& device : devices)
        after.insert(device.get());
    EXPECT_EQ(devices.size(), before.size());
    EXPECT_EQ(after, before);
}

TEST(DeviceRecord, StartsEmptyAndKeepsPartNumbersInOrder) {
    Device device("spoke7", "Lumora Spoke 7", "Cycling", true);
    EXPECT_TRUE(device.isUpcoming());
    EXPECT_FALSE(device.isInstalled() || device.isProcessing() || device.isNew() || device.isUpdated() ||
                 device.isFirstSeen());
    EXPECT_TRUE(device.getInfoHash().empty());
    EXPECT_TRUE(device.getPartNumbers().empty());

    device.addPartNumber("LM-4007-A");
    device.addPartNumber("LM-4007-B");
    device.setInstallState(true, true);
    EXPECT_EQ(device.getPartNumbers(), (std::vector<wxString>{"LM-4007-A", "LM-4007-B"}));
    EXPECT_TRUE(device.isInstalled());
    EXPECT_TRUE(device.isUpdated());
}
