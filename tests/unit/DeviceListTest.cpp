/*
 * Checks how the JSON device list becomes a catalogue, without a server or a device manager. A
 * test builds a body with entry and list, and parse feeds it to parseDeviceList, whose callback
 * hands accepted devices and their part numbers to mergeDevice. The catalogue is new for each
 * parse, while stored fingerprints, times of first sight and installed folders stay in the
 * isolated home, so parsing twice in one test behaves like two runs of the program. Tests that
 * depend on time replace the clock, and the fixture puts it back.
 */
#include "devices/DeviceList.h"
#include "core/Clock.h"
#include "services/Account.h"
#include "storage/FileSystem.h"
#include "storage/PersistedSettings.h"
#include "support/EventCollector.h"
#include "support/TempDir.h"
#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <vector>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

// Away from UTC, so that storing local instead of UTC time would show. Set before anything reads the time
// zone: the toolkit keeps the offset it saw first.
const bool g_timeZoneSet = [] {
    // The last argument overwrites a zone already set in the environment, and tzset makes the C
    // library take it up. As the initializer of a namespace-scope constant this runs before main,
    // and so ahead of the tests.
    setenv("TZ", "America/New_York", 1);
    tzset();
    return true;
}();

// The "upcoming" key is written only when true, so ordinary entries also show that a missing key
// is accepted and means false.
Json::Value entry(const std::string& name, const std::string& displayName, const std::string& group,
                  const std::string& partNumber = "LM-0000-A", const std::string& hash = "hash-1",
                  bool upcoming = false) {
    Json::Value element(Json::objectValue);
    element["name"] = name;
    element["displayName"] = displayName;
    element["group"] = group;
    element["partNumber"] = partNumber;
    element["lmrInfoHash"] = hash;
    if (upcoming)
        element["upcoming"] = true;
    return element;
}

std::string text(const Json::Value& value) {
    return Json::writeString(Json::StreamWriterBuilder(), value);
}

std::string list(std::initializer_list<Json::Value> elements) {
    Json::Value array(Json::arrayValue);
    for (const Json::Value& element : elements)
        array.append(element);
    return text(array);
}

struct Parsed {
    ErrorCode status;
    DeviceSet devices;
};

// Parses and merges into a fresh catalogue, as one run of the program does.
Parsed parse(const std::string& body) {
    // The callback runs once for an accepted entry, not once for a device: two entries with one
    // display name call it twice, and mergeDevice folds them together. The status covers the body
    // as a whole; skipped entries do not make it fail.
    Parsed parsed;
    parsed.status = parseDeviceList(body, [&](const std::shared_ptr<Device>& device, const wxString& pn) {
        mergeDevice(parsed.devices, device, pn);
    });
    return parsed;
}

std::shared_ptr<Device> find(const Parsed& parsed, const wxString& name) {
    for (const auto& device : parsed.devices)
        if (device->getName() == name)
            return device;
    return nullptr;
}

// An empty folder is enough for a device to count as installed. A failed assertion leaves this
// helper only, and the calling test goes on.
void makeInstalled(const wxString& name) {
    ASSERT_TRUE(deviceDirectory(name).Mkdir(wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
}

// Each test gets a fresh home, so hashes and times of first sight stored by one are not found by
// the next. The clock is reset even after a failed assertion, since TearDown still runs then.
class DeviceList : public ::testing::Test {
protected:
    void SetUp() override { isolateHome(); }
    void TearDown() override { Clock::reset(); }

    // The standard paths behind the settings need an application object.
    EventCollector m_app;
};

} // namespace

TEST_F(DeviceList, MergesEntriesByDisplayNameInListOrder) {
    const Parsed parsed = parse(list({
        entry("glimmer2", "Glimmer 2", "Glimmer", "LM-2002-A", "hash-a"),
        entry("crest40", "Crest 40", "Crest", "LM-3040-A"),
        entry("glimmer2-asia", "Glimmer 2", "Glimmer Asia", "LM-2002-K", "hash-b", true),
        entry("glimmer2", "Glimmer 2", "Glimmer", "LM-2002-B"),
    }));
    ASSERT_TRUE(parsed.status.isSuccess());
    ASSERT_EQ(parsed.devices.size(), 2u);

    // The catalogue runs in descending character-code order of display names.
    const auto first = *parsed.devices.begin();
    EXPECT_EQ(first->getDisplayName(), "Glimmer 2");
    EXPECT_EQ((*std::next(parsed.devices.begin()))->getDisplayName(), "Crest 40");

    // The first entry gives the record; later ones only add their part numbers.
    EXPECT_EQ(first->getName(), "glimmer2");
    EXPECT_EQ(first->getGroup(), "Glimmer");
    EXPECT_EQ(first->getInfoHash(), "hash-a");
    EXPECT_FALSE(first->isUpcoming());
    // Part numbers keep list order and are not sorted: "LM-2002-K" stays before "LM-2002-B". Four
    // entries thus end as two devices, one of them with three numbers.
    EXPECT_EQ(first->getPartNumbers(), (std::vector<wxString>{"LM-2002-A", "LM-2002-K", "LM-2002-B"}));
}

TEST_F(DeviceList, DisplayNamesAreUtf8) {
    const Parsed parsed = parse(list({entry("remu", "R\xC4\x93mu \xE2\x80\x93 Pro", "Group")}));
    ASSERT_EQ(parsed.devices.size(), 1u);
    EXPECT_EQ((*parsed.devices.begin())->getDisplayName(),
              wxString::FromUTF8("R\xC4\x93mu \xE2\x80\x93 Pro"));
}

TEST_F(DeviceList, SkipsElementsThatCannotBeCatalogued) {
    // Both helpers take the element by value and return the changed copy, so each case starts from
    // an otherwise valid entry and has a single defect to be skipped for.
    auto with = [](Json::Value element, const char* key, const Json::Value& value) {
        element[key] = value;
        return element;
    };
    auto without = [](Json::Value element, const char* key) {
        element.removeMember(key);
        return element;
    };
    const Json::Value good = entry("good", "Good", "Group");
    Json::Value array(Json::arrayValue);
    const Json::Value skipped[] = {
        // names that would leave the "Devices" folder or name no folder at all
        entry("", "Empty", "Group"), entry(".", "Dot", "Group"), entry("..", "Dots", "Group"),
        entry("../escape", "Escape", "Group"), entry("a/b", "Slash", "Group"),
        entry("/abs", "Absolute", "Group"), with(entry("x", "Nul", "Group"), "name", std::string("a\0b", 3)),
        with(entry("x", "Null name", "Group"), "name", Json::Value()),
        without(entry("x", "No name", "Group"), "name"),
        // not catalogued groups
        entry("nogroup", "No group", ""), without(entry("nogroup2", "No group 2", "Group"), "group"),
        entry("nonlmr", "Non LMR", "Non-LMR"),
        // wrong JSON types, and elements that are not objects
        with(entry("t1", "Number name", "Group"), "name", 5),
        with(entry("t2", "T2", "Group"), "displayName", 5),
        with(entry("t3", "T3", "Group"), "group", Json::Value(Json::objectValue)),
        with(entry("t4", "T4", "Group"), "upcoming", "yes"),
        with(entry("t5", "T5", "Group"), "partNumber", Json::Value(Json::arrayValue)),
        with(entry("t6", "T6", "Group"), "lmrInfoHash", 7), Json::Value(42), Json::Value("text"),
        Json::Value(), Json::Value(Json::arrayValue)};
    for (const Json::Value& element : skipped)
        array.append(element);
    // The valid entry comes last, so it is catalogued only if parsing goes on past every rejected
    // one. Placed first, it would pass even if parsing stopped at the first bad element.
    array.append(good);

    const Parsed parsed = parse(text(array));
    ASSERT_TRUE(parsed.status.isSuccess());
    ASSERT_EQ(parsed.devices.size(), 1u);
    EXPECT_EQ((*parsed.devices.begin())->getName(), "good");
    // Nothing above became a folder or a settings key on the way.
    EXPECT_FALSE(wxFileName::DirExists(PersistedSettings::instance().getDownloadLocation() + "escape"));
}

TEST_F(DeviceList, BodiesThatAreNotAListAreInvalid) {
    // Broken JSON and well-formed JSON whose top level is not an array end in the same status.
    for (const char* body : {"", "not json", "[{\"name\":", "{\"name\":\"a\"}", "\"text\"", "5"}) {
        const Parsed parsed = parse(body);
        EXPECT_EQ(parsed.status.value(), 16777218u) << body;
        EXPECT_TRUE(parsed.devices.empty()) << body;
    }
    // The brackets balance and the top level is an array, so the depth is the fault. It has to
    // come back as the ordinary status and not end the program through the stack or an uncaught
    // exception.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(parse(deep).status.value(), 16777218u);
}

TEST_F(DeviceList, UpcomingEntryOfNonLmrGroupStillMarksTheAccount) {
    // Account is a single instance, so the flag is cleared first. The plain list then serves as
    // the control: the same kind of group without "upcoming" leaves the flag alone. The device is
    // rejected in both lists, so the mark does not depend on cataloguing it.
    Account::instance().setUpcomingAccess(false);
    ASSERT_FALSE(Account::instance().hasUpcomingAccess());
    const Parsed plain = parse(list({entry("nonlmr1", "Non LMR 1", "Non-LMR")}));
    EXPECT_TRUE(plain.devices.empty());
    EXPECT_FALSE(Account::instance().hasUpcomingAccess());

    const Parsed upcoming =
        parse(list({entry("nonlmr2", "Non LMR 2", "Non-LMR", "LM-0000-A", "hash-1", true)}));
    EXPECT_TRUE(upcoming.devices.empty());
    EXPECT_TRUE(Account::instance().hasUpcomingAccess());
}

TEST_F(DeviceList, UpdatedComparesTheStoredFingerprint) {
    struct Case {
        const char* name;
        bool installed;
        const char* stored; // nullptr: never stored
        const char* listed;
        bool updated;
    };
    // A hash that was never stored reads as empty: it differs from "abc", which makes an update,
    // but equals a listed "". Comparison is case-sensitive, and a device that is not installed has
    // no update however much the hashes differ.
    const Case cases[] = {
        {"upd-same", true, "abc", "abc", false},      {"upd-changed", true, "abc", "abd", true},
        {"upd-case", true, "abc", "ABC", true},       {"upd-none", true, nullptr, "abc", true},
        {"upd-none-empty", true, nullptr, "", false}, {"upd-absent", false, "abc", "xyz", false},
    };
    for (const Case& c : cases) {
        if (c.installed)
            makeInstalled(c.name);
        if (c.stored)
            PersistedSettings::instance().setDeviceHash(c.name, c.stored);
    }
    Json::Value array(Json::arrayValue);
    // The name doubles as display name. A shared display name would merge the six cases into one
    // device.
    for (const Case& c : cases)
        array.append(entry(c.name, c.name, "Group", "LM-0000-A", c.listed));
    const Parsed parsed = parse(text(array));
    for (const Case& c : cases) {
        const auto device = find(parsed, c.name);
        ASSERT_TRUE(device) << c.name;
        EXPECT_EQ(device->isInstalled(), c.installed) << c.name;
        EXPECT_EQ(device->isUpdated(), c.updated) << c.name;
    }
}

TEST_F(DeviceList, NewForOneWeekAfterFirstSeen) {
    // On this date New York is four hours behind UTC, so 10:30 local time is 14:30 UTC, the value
    // expected at the end.
    const wxDateTime start(15, wxDateTime::Mar, 2024, 10, 30, 0);
    struct Run {
        wxTimeSpan later;
        bool isNew;
        bool firstSeen;
    };
    // The runs share one home, so the time stored by the first decides the others. The week is
    // half open: one second short of seven days is still new, exactly seven days is not.
    const Run runs[] = {
        {wxTimeSpan(), true, true},
        {wxTimeSpan::Days(3), true, false},
        {wxTimeSpan::Days(7) - wxTimeSpan::Seconds(1), true, false},
        {wxTimeSpan::Days(7), false, false},
        {wxTimeSpan::Days(30), false, false},
    };
    for (const Run& run : runs) {
        const wxDateTime now = start + run.later;
        Clock::setNowForTesting([now] { return now; });
        // The device is listed twice on purpose. When the second entry is read in the first run,
        // the time of first sight is already stored, and the record must still report that it was
        // first seen now.
        const Parsed parsed =
            parse(list({entry("seen", "Seen", "Group"), entry("seen", "Seen", "Group", "pn-2")}));
        const auto device = find(parsed, "seen");
        ASSERT_TRUE(device);
        SCOPED_TRACE(run.later.Format().ToStdString());
        EXPECT_EQ(device->isNew(), run.isNew);
        EXPECT_EQ(device->isFirstSeen(), run.firstSeen);
    }
    // The first run stored the time of first sight as UTC text.
    EXPECT_EQ(PersistedSettings::instance().getFirstSeen("seen").Format("%Y-%m-%d %H:%M:%S"),
              "2024-03-15 14:30:00");
}
