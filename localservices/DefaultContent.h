#pragma once

#include <string>
#include <vector>

namespace SdkManager::LocalServices {

struct SdkSpec {
    std::string title;
    std::string release;
    std::string version;
    std::string file;
};

struct FontUse {
    std::string name;
    std::string type; // empty: the entry has no "type" key (the client then assumes "cft")
};

struct DeviceSpec {
    std::string name;
    std::string displayName;
    std::string group;
    std::string partNumber;
    bool upcoming = false;
    std::vector<FontUse> fonts;
};

struct FontSpec {
    std::string name;
    std::string type;
};

// The content of the generated catalogue: a realistic small default, or bulk lists for benchmarks.
class DefaultContent {
public:
    // The default list has four versions; a larger count adds older ones, a smaller one keeps the first.
    static std::vector<SdkSpec> sdks(int count);
    static std::vector<DeviceSpec> devices();
    // `count` list entries spread over `groups` groups; every twentieth entry is another part number of
    // the entry before it and every twenty-fifth is upcoming.
    static std::vector<DeviceSpec> bulkDevices(int count, int groups);
    // Every font the devices name except the built-in ones, plus one that no device uses.
    static std::vector<FontSpec> fonts(const std::vector<DeviceSpec>& devices);
    static bool isBuiltInFont(const std::string& name);
};

} // namespace SdkManager::LocalServices
