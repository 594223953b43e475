/*
 * Pins the basic values that other code builds on: packed error numbers, version parsing and
 * ordering, MD5 text, the events that carry results, and the clock. The error, version and digest
 * cases run mostly as tables of input and expected result, so a new rule usually means a new row.
 * The event cases build an event, drop or clear the test's own data and then read the event or its
 * clone, which shows who owns what. The cases do not build on each other; the clock case first
 * resets the time source, which other tests replace.
 */
#include "core/Clock.h"
#include "core/ErrorCode.h"
#include "core/Events.h"
#include "core/Md5.h"
#include "core/VersionNumber.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>

using namespace SdkManager;

// The category sits in the top 8 bits and the code in the low 24. Http with 404 gives 3 * 16777216
// + 404 = 50332052, and 0x12345678 loses its top byte to the category, leaving 0x01345678.
TEST(ErrorCode, ValuesAsUsersSeeThem) {
    struct Case {
        ErrorCategory category;
        std::uint32_t code;
        std::uint32_t value;
    };
    const Case cases[] = {
        {ErrorCategory::General, 7, 16777223u},
        {ErrorCategory::Http, 404, 50332052u},
        {ErrorCategory::Transfer, 6, 33554438u},
        {ErrorCategory::General, 16, 16777232u},
        {ErrorCategory::General, 0x12345678, 0x01345678u}, // a code wider than 24 bits keeps its low bits
    };
    for (const Case& c : cases) {
        ErrorCode error;
        error.set(c.category, c.code);
        EXPECT_EQ(error.value(), c.value) << c.code;
        EXPECT_FALSE(error.isSuccess());
    }
}

// Success is the value 0 as a whole, not a code of 0. DeviceDownloadFailed has code 0 in category
// General, so its value is 16777216 and it still counts as a failure.
TEST(ErrorCode, SuccessAndGeneralZero) {
    ErrorCode fresh;
    EXPECT_TRUE(fresh.isSuccess());
    EXPECT_EQ(fresh.value(), 0u);

    ErrorCode deviceFailed(DeviceDownloadFailed);
    EXPECT_FALSE(deviceFailed.isSuccess());
    EXPECT_EQ(deviceFailed.value(), 16777216u);

    deviceFailed.reset();
    EXPECT_TRUE(deviceFailed.isSuccess());
    EXPECT_EQ(ErrorCode(MoveFailed), ErrorCode(MoveFailed));
    EXPECT_NE(ErrorCode(MoveFailed), ErrorCode(FileWriteFailed));
}

// Three parts divided by dots are required, and each counts by its leading number: "1.0-beta.2"
// gives 1, 0 and 2. A number too large for an int fails the parse. A fourth part need not be a
// number, but a dot with nothing after it is not one.
TEST(VersionNumber, Parsing) {
    struct Case {
        const char* text;
        bool parses;
        int major, minor, micro;
        bool fourth;
    };
    const Case cases[] = {
        {"7.2.0", true, 7, 2, 0, false},
        {"7.2", false, 0, 0, 0, false},
        {"7.3.0.2024-05-01", true, 7, 3, 0, true},
        {"1.2.3.4", true, 1, 2, 3, true},
        {"1.2.3.", true, 1, 2, 3, false},
        {"1.0-beta.2", true, 1, 0, 2, false},
        {" 1. 2.+3", true, 1, 2, 3, false},
        {"", false, 0, 0, 0, false},
        {"a.b.c", false, 0, 0, 0, false},
        {"1.x.3", false, 0, 0, 0, false},
        {"99999999999.0.0", false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Starting values that no parsed row expects, so an output that parseVersion forgets to
        // write shows up. After a failed parse the outputs are not checked.
        int major = -1, minor = -1, micro = -1;
        bool fourth = true;
        EXPECT_EQ(parseVersion(c.text, major, minor, micro, fourth), c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(major, c.major) << c.text;
            EXPECT_EQ(minor, c.minor) << c.text;
            EXPECT_EQ(micro, c.micro) << c.text;
            EXPECT_EQ(fourth, c.fourth) << c.text;
            EXPECT_EQ(hasFourthPart(c.text), c.fourth) << c.text;
        } else {
            // Text that does not parse has no fourth part, even if it holds enough dots.
            EXPECT_FALSE(hasFourthPart(c.text)) << c.text;
        }
    }
}

// Versions compare as numbers, not as text, which would put "7.10.0" before "7.2.0". An empty
// version on either side gives false, so false does not mean "same or newer".
TEST(VersionNumber, Ordering) {
    struct Case {
        const char* a;
        const char* b;
        bool older;
    };
    const Case cases[] = {
        {"7.2.0", "7.10.0", true},
        {"7.10.0", "7.2.0", false},
        {"7.2.0", "7.2.0", false},
        {"", "7.2.0", false},
        {"7.2.0", "", false},
        {"7.2.0.1", "7.2.1", true},
        {"7.2.0", "7.2.0.9", false}, // the fourth part does not count
        {"20.99.999999", "20.99.999998", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isVersionOlder(c.a, c.b), c.older) << c.a << " < " << c.b;
    // 7 * 100000000 + 2 * 1000000 = 702000000. With these weights 20.99.999999 comes to
    // 2099999999, which still fits a signed 32-bit integer.
    EXPECT_EQ(versionValue(7, 2, 0), 702000000);
}

// The first two rows place the current version at 1.0.16, so they must move along when that
// version is raised. Text that does not parse is not newer.
TEST(VersionNumber, NewerThanCurrent) {
    const std::pair<const char*, bool> cases[] = {{"1.0.16", false}, {"1.0.17", true},  {"1.1.0", true},
                                                  {"2.0.0", true},   {"1.0.15", false}, {"1.0", false},
                                                  {"next", false}};
    for (const auto& [text, newer] : cases)
        EXPECT_EQ(isNewerThanCurrent(text), newer) << text;
}

// The digests are in upper case and compared exactly. The agreement check depends on that, since
// it takes a stored lower-case fingerprint for a different one.
TEST(Md5, Rfc1321TestSuite) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& [input, digest] : cases)
        EXPECT_EQ(md5Hex(input.data(), input.size()), digest) << input;
}

TEST(Md5, HighBytesAndBlockBoundaries) {
    // Bytes from 0x80 up turn negative where char is signed; printed that way they could make the
    // text longer than 32 digits.
    const unsigned char high[] = {0x80, 0xFF};
    const wxString hex = md5Hex(high, sizeof high);
    EXPECT_EQ(hex.size(), 32u);
    EXPECT_EQ(hex, hex.Upper());
    // 55, 56 and 64 bytes end the padding in one block, in two blocks and after a full block.
    const std::pair<std::size_t, const char*> lengths[] = {{55, "EF1772B6DFF9A122358552954AD0DF65"},
                                                           {56, "3B0C8AC703F828B04C6C197006D17218"},
                                                           {64, "014842D480B571495A4A0363793F7367"}};
    // Padding adds at least one byte and an 8-byte length: 55 + 9 = 64 fills one block exactly,
    // while 56 + 9 = 65 needs a second.
    for (const auto& [length, digest] : lengths) {
        const std::string input(length, 'a');
        EXPECT_EQ(md5Hex(input.data(), input.size()), digest) << length;
    }
}

TEST(Events, ListEventKeepsItsOwnCopy) {
    std::vector<std::shared_ptr<int>> items{std::make_shared<int>(1), std::make_shared<int>(2),
                                            std::make_shared<int>(3)};
    ListEvent<std::shared_ptr<int>> event(items, EVT_SDKS_AVAILABLE);
    // Emptied before the clone is made, so the items can only come from the event's own copy.
    items.clear();
    // wxWidgets hands a clone to the handler when an event is posted, so Clone must keep the items
    // and the type. The caller owns the clone.
    std::unique_ptr<wxEvent> clone(event.Clone());
    auto delivered = static_cast<ListEvent<std::shared_ptr<int>>*>(clone.get())->getItems();
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(*delivered[2], 3);
    EXPECT_EQ(clone->GetEventType(), EVT_SDKS_AVAILABLE);
}

TEST(Events, DownloadedAndDeletedCarryStatusAndItem) {
    ErrorCode failure;
    failure.set(ErrorCategory::Http, 404);
    // Clone has to return the derived type with its status, or the cast below would be invalid.
    DownloadedEvent<void*> list(failure, nullptr, EVT_SDK_LIST_DOWNLOADED);
    std::unique_ptr<wxEvent> clone(list.Clone());
    auto* copy = static_cast<DownloadedEvent<void*>*>(clone.get());
    EXPECT_EQ(copy->getStatus().value(), 50332052u);
    EXPECT_EQ(copy->getItem(), nullptr);
    EXPECT_EQ(copy->GetEventCategory(), wxEVT_CATEGORY_UI);
    EXPECT_EQ(copy->GetId(), 0);

    auto record = std::make_shared<int>(7);
    DeletedEvent<std::shared_ptr<int>> deleted(true, record, EVT_SDK_DELETED);
    // Gives up the test's own reference; from here only the event's shared pointer holds the 7.
    record.reset();
    EXPECT_TRUE(deleted.getResult());
    EXPECT_EQ(*deleted.getItem(), 7); // the event keeps the record alive
}

TEST(Events, TypesAreDistinct) {
    const wxEventType types[] = {
        EVT_FONT_LIST_DOWNLOADED, EVT_DEVICE_LIST_DOWNLOADED, EVT_SDK_LIST_DOWNLOADED, EVT_LOGIN_COMPLETE,
        EVT_WIZARD_COMPLETE,      EVT_SDK_DOWNLOADED,         EVT_SDK_DELETED,         EVT_DEVICE_DELETED,
        EVT_DEVICE_DOWNLOADED,    EVT_DEVICES_DOWNLOADED,     EVT_DEVICES_AVAILABLE,   EVT_SDKS_DOWNLOADED,
        EVT_SDKS_AVAILABLE,       EVT_APP_UPDATE_AVAILABLE};
    // A set drops duplicates, so two events with the same number make it smaller than the array.
    // Handlers are bound by these numbers; a new event type is covered only once it is added to
    // the list.
    std::set<wxEventType> unique(std::begin(types), std::end(types));
    EXPECT_EQ(unique.size(), std::size(types));
}

// The ten-minute agreement rule compares readings to the millisecond: a clock of whole seconds would put
// two readings 20 ms apart either 0 or 1000 ms apart.
TEST(Clock, ReadsMilliseconds) {
    // A replaced time source left by another test could stand still and give 0 ms.
    Clock::reset();
    const wxDateTime before = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const wxLongLong elapsed = (Clock::now() - before).GetMilliseconds();
    // The lower bound rejects a reading of 0 and the upper one a jump of 1000; the room between
    // lets a busy machine oversleep.
    EXPECT_GE(elapsed, 20);
    EXPECT_LT(elapsed, 900);
}
