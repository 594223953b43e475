/*
 * Supplies the made-up SDKs, devices and fonts that a catalogue can be filled with. Everything is
 * computed from constants and the arguments, so equal arguments give equal lists. The font list is
 * derived from a device list, so the devices have to be built first and the same list passed to
 * fonts.
 */
#include "DefaultContent.h"

#include <cstdio>
#include <set>

namespace SdkManager::LocalServices {

namespace {

std::string sdkFile(const std::string& version) {
    return "lumora-sdk-lin-" + version + ".zip";
}

// The second field is the font type; when it is empty, fonts() lists the font as "cft".
const std::vector<FontUse> glimmerFonts = {{"LumoraSans-14", ""}, {"LumoraSans-20", ""}, {"FNT_DIGI_20", ""}};
const std::vector<FontUse> selaFonts = {
    {"LumoraSans-14", ""}, {"Lumora Serif 18", ""}, {"LumoraIcons-32", "fnt"}};
const std::vector<FontUse> wayfinderFonts = {
    {"LumoraMono-16", ""}, {"LumoraSans-20", ""}, {"bitstreamVeraSans 16", ""}};
const std::vector<FontUse> crestFonts = {{"FNT_DIGI_12", ""}, {"FNT_DIGI_17", ""}};
const std::vector<FontUse> spokeFonts = {{"LumoraMono-16", ""}, {"LumoraIcons-32", "fnt"}};
const std::vector<FontUse> accessoryFonts = {{"LumoraSans-14", ""}};

} // namespace

std::vector<SdkSpec> DefaultContent::sdks(int count) {
    std::vector<SdkSpec> list = {
        {"Lumora 8.2.0 Beta 1", "2025-02-03", "8.2.0.1", sdkFile("8.2.0.1")},
        {"Lumora 8.1.1", "2024-12-10", "8.1.1", sdkFile("8.1.1")},
        {"Lumora 8.0.0", "2024-09-17", "8.0.0", sdkFile("8.0.0")},
        {"Lumora 7.4.3", "2024-05-28", "7.4.3", sdkFile("7.4.3")},
    };
    // A count below four keeps only the first, newest entries, and a negative one gives an empty
    // list.
    if (count < static_cast<int>(list.size())) {
        list.resize(count < 0 ? 0 : count);
        return list;
    }
    for (int k = 0; static_cast<int>(list.size()) < count; ++k) {
        // Counts up in tens: k = 12 gives version 6.1.2 and the date 2023-01-13. The day stays
        // within 1 to 28, so it exists in every month. Dates repeat after 84 entries, but versions
        // do not.
        std::string version = "6." + std::to_string(k / 10) + "." + std::to_string(k % 10);
        char release[16];
        std::snprintf(release, sizeof release, "2023-%02d-%02d", 1 + k % 12, 1 + k % 28);
        list.push_back({"Lumora " + version, release, version, sdkFile(version)});
    }
    return list;
}

// Invented models with part numbers in a form of our own ("LM-<model>-<variant>"). Glimmer 2 and Wayfinder
// 120 have two entries each that merge by display name; the numbers make text order and numeric order differ.
std::vector<DeviceSpec> DefaultContent::devices() {
    // The escape in the Sela name is the UTF-8 form of an e with macron, so one display name is
    // not plain ASCII. It ends before the "l" because that is no hexadecimal digit.
    return {
        {"glimmer2", "Lumora Glimmer 2", "Wearables", "LM-2001-A", false, glimmerFonts},
        {"glimmer2", "Lumora Glimmer 2", "Wearables", "LM-2001-B", false, glimmerFonts},
        {"glimmer9", "Lumora Glimmer 9", "Wearables", "LM-2009-A", false, glimmerFonts},
        {"glimmer10", "Lumora Glimmer 10", "Wearables", "LM-2010-A", false, glimmerFonts},
        {"glimmer11", "Lumora Glimmer 11", "Wearables", "LM-2011-A", true, glimmerFonts},
        {"sela5", "Lumora S\xC4\x93la 5", "Wearables", "LM-2105-A", false, selaFonts},
        {"wayfinder40", "Lumora Wayfinder 40", "Outdoor", "LM-3040-A", false, wayfinderFonts},
        {"wayfinder120", "Lumora Wayfinder 120", "Outdoor", "LM-3120-A", false, wayfinderFonts},
        {"wayfinder120apac", "Lumora Wayfinder 120", "Outdoor", "LM-3120-K", false, wayfinderFonts},
        {"crest", "Lumora Crest", "Outdoor", "LM-3200-A", false, crestFonts},
        {"spoke7", "Lumora Spoke 7", "Cycling", "LM-4007-A", false, spokeFonts},
        {"spoke8", "Lumora Spoke 8", "Cycling", "LM-4008-A", true, spokeFonts},
        {"balancepad", "Lumora Balance Pad", "Non-LMR", "LM-9001-A", false, accessoryFonts},
        {"heartband", "Lumora Heart Band", "Non-LMR", "LM-9002-A", true, accessoryFonts},
    };
}

std::vector<DeviceSpec> DefaultContent::bulkDevices(int count, int groups) {
    static const std::vector<std::vector<FontUse>> fontSets = {glimmerFonts, wayfinderFonts, spokeFonts,
                                                               crestFonts};
    std::vector<DeviceSpec> list;
    // Keeps the modulo below from dividing by zero.
    if (groups < 1)
        groups = 1;
    int models = 0;
    for (int i = 0; i < count; ++i) {
        char partNumber[32];
        std::snprintf(partNumber, sizeof partNumber, "LM-%d-A", 10000 + i);
        DeviceSpec device;
        // Every twentieth entry repeats the one before it under a new part number: i = 19 is a
        // second "model19" with LM-10019-A, and no "model20" exists. The first such index is 19,
        // so list.back() has an element to return.
        if (i % 20 == 19) {
            device = list.back();
        } else {
            // Groups are dealt out per model, so merged entries cannot leave a group empty.
            device.name = "model" + std::to_string(i + 1);
            device.displayName = "Lumora Model " + std::to_string(i + 1);
            // With 20 groups, counting by i would give Series 20 only to the indexes that are
            // copies. Counting models gives it to i = 20, the twentieth real model.
            device.group = "Series " + std::to_string(models++ % groups + 1);
            // Marks i = 24, 49 and 74, but not 99, which is a copy of 98 and takes over its flag.
            device.upcoming = i % 25 == 24;
            device.fonts = fontSets[i % fontSets.size()];
        }
        device.partNumber = partNumber;
        list.push_back(device);
    }
    return list;
}

// fonts() leaves these names out of the font list, although devices may use them. The comparison
// is exact, including case and spaces.
bool DefaultContent::isBuiltInFont(const std::string& name) {
    static const std::set<std::string> builtIn = {
        "bitstreamVeraSans 16", "bitstreamVeraSans 21", "bitstreamVeraSans 27", "FNT_DIGI_12",
        "FNT_DIGI_17",          "FNT_DIGI_20",          "FNT_DIGI_20N",         "FNT_DIGI_32",
        "FNT_DIGI_38",          "FNT_DIGI_48",          "FNT_DIGI_62"};
    return builtIn.count(name) > 0;
}

std::vector<FontSpec> DefaultContent::fonts(const std::vector<DeviceSpec>& devices) {
    std::vector<FontSpec> list;
    std::set<std::string> seen;
    for (const DeviceSpec& device : devices) {
        for (const FontUse& use : device.fonts) {
            // insert reports false for a name already seen, so each font is listed once, in order
            // of first use, and that first use decides its type. For devices() this yields
            // LumoraSans-14, LumoraSans-20, Lumora Serif 18, LumoraIcons-32 and LumoraMono-16.
            if (isBuiltInFont(use.name) || !seen.insert(use.name).second)
                continue;
            list.push_back({use.name, use.type.empty() ? "cft" : use.type});
        }
    }
    // No device defined here uses this font, so the list has an entry beyond what they need, and
    // it is not empty even for an empty device list. The check avoids a duplicate if a passed
    // device does use it.
    if (seen.insert("LumoraCondensed-24").second)
        list.push_back({"LumoraCondensed-24", "cft"});
    return list;
}

} // namespace SdkManager::LocalServices
