#include "devices/Device.h"
#include "devices/DeviceList.h"
#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

using namespace SdkManager;

TEST(DeviceGroupOrder, DescendingWithNumbersByValue) {
    struct Case {
        const char* a;
        const char* b;
        bool aFirst;
        bool bFirst;
    };
    const Case cases[] = {
        {"Zeta", "Alpha", true, false},             // reverse character-code order
        {"Unit 10", "Unit 9", true, false},         // numbers descending by value
        {"Series 2.5", "Series 2.25", true, false}, // floating point accepted
        {"Beta 2", "Alpha 3", true, false},         // the first differing token decides
        {"Alpha 3", "Alpha", true, false},          // a list that runs out: the whole name decides
        {"alpha", "Zeta", true, false},             // case-sensitive: lower case sorts above
        {"Unit 09", "Unit 9", false, true},         // equal values compare as text
        {"Same", "Same", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(compareGroupNames(c.a, c.b), c.aFirst);
        EXPECT_EQ(compareGroupNames(c.b, c.a), c.bFirst);
    }
}

TEST(DeviceGroupOrder, OneGroupPerNameInGroupOrderWithDevicesInDisplayOrder) {
    std::vector<std::shared_ptr<Device>> catalogue;
    auto add = [&](const char* display, const char* group) {
        catalogue.push_back(std::make_shared<Device>(display, display, group, false));
    };
    add("Unit 10", "Alpha");
    add("unit 9", "Alpha");
    add("Edge", "Zeta");
    add("Model", "Beta 2");
    add("Model 2", "Alpha 3");

    const std::vector<DeviceGroup> groups = groupDevices(catalogue);
    std::vector<wxString> names;
    for (const DeviceGroup& group : groups)
        names.push_back(group.name);
    EXPECT_EQ(names, (std::vector<wxString>{"Zeta", "Beta 2", "Alpha 3", "Alpha"}));
    ASSERT_EQ(groups.back().devices.size(), 2u);
    EXPECT_EQ(groups.back().devices[0]->getDisplayName(), "unit 9");
    EXPECT_EQ(groups.back().devices[1]->getDisplayName(), "Unit 10");
}

TEST(DeviceGroupOrder, InconsistentNamesStillGiveOneGroupEach) {
    // "10" > "9" by value, "9" > "1a" and "1a" > "10" as text: no consistent order exists.
    std::vector<std::shared_ptr<Device>> catalogue;
    const char* groupNames[] = {"G 10", "G 9", "G 1a", "G 10 x", "G 9 y", "G 2", "G 02", "H"};
    for (int copy = 0; copy < 30; ++copy)
        for (const char* group : groupNames)
            catalogue.push_back(std::make_shared<Device>("id", wxString::Format("D%d", copy), group, false));

    const std::vector<DeviceGroup> groups = groupDevices(catalogue);
    std::set<wxString> seen;
    std::size_t devices = 0;
    for (const DeviceGroup& group : groups) {
        EXPECT_TRUE(seen.insert(group.name).second) << group.name;
        devices += group.devices.size();
    }
    EXPECT_EQ(seen.size(), std::size(groupNames));
    EXPECT_EQ(devices, catalogue.size());
}

TEST(DeviceGroupOrder, DevicesOfAGroupComeInTheOrderOfTheNameComparison) {
    // The group reads each name once; it must still give exactly what sorting with the comparison gives,
    // inconsistent mixes (a cycle of number and text tokens), accents, case and spacing included.
    std::vector<std::shared_ptr<Device>> catalogue;
    const char* names[] = {"Unit 10",   "Unit 9", "Unit 1a",   "unit 10 b", "Unit 9 a",
                           "Unit 1a 1", "Unit 2", "Unit 02",   "x",         "R\xC4\x93mu 2",
                           "Remu 10",   "REMU",   "Crest  40", "Crest 40",  ""};
    for (int copy = 0; copy < 3; ++copy)
        for (const char* name : names)
            catalogue.push_back(std::make_shared<Device>(wxString::Format("id%d", copy),
                                                         wxString::FromUTF8(name), "Group", false));
    std::vector<std::shared_ptr<Device>> sorted = catalogue;
    std::stable_sort(sorted.begin(), sorted.end(), compareDeviceNames);

    const std::vector<DeviceGroup> groups = groupDevices(catalogue);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].devices, sorted);
}
