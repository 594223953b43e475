// moveDownloadLocation on real folders: the move, the roll-back and what must never be lost.
#include "storage/FileSystem.h"
#include "storage/PersistedSettings.h"
#include "support/RecordingUiBridge.h"
#include "support/TempDir.h"
#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace SdkManager;
using namespace SdkManager::Testing;
namespace fs = std::filesystem;

namespace {

const char* const MoveFailedMessage =
    "Could not move files to their new location. Restoring moved files to their "
    "previous location. Error code: 16777232\nTry closing Visual Studio Code and "
    "try again.";

// Every file below the root with its content, and every folder.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        files[relative] = entry.is_directory() ? "<folder>" : readFile(entry.path().string());
    }
    return files;
}

class MoveDownloadLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        isolateHome();
        PersistedSettings::instance().setDownloadLocation(wxString::FromUTF8(current() + "/"));
    }
    std::string base() const { return m_temp.path(); }
    std::string current() const { return m_temp / "current"; }
    std::string next() const { return m_temp / "next"; }

    ErrorCode move(const std::string& location) {
        ErrorCode status(NoPendingUpdate); // whatever the caller had in it
        const ErrorCode returned = moveDownloadLocation(wxString::FromUTF8(location), status);
        EXPECT_EQ(returned, status);
        return status;
    }

    RecordingUiBridge m_ui;

private:
    TempDir m_temp;
};

} // namespace

TEST_F(MoveDownloadLocationTest, MovesTheThreeFolders) {
    writeFile(current() + "/Devices/Orbit/simulator.json", "{}");
    writeFile(current() + "/Sdks/sdk-7.2.0/bin/tool", "tool");
    writeFile(current() + "/Fonts/a.ttf", "font");
    writeFile(current() + "/sdkmanager-config.ini", "stays");
    fs::create_directories(next());

    EXPECT_EQ(move(next() + "/"), ErrorCode());
    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_EQ(snapshot(next()), (std::map<std::string, std::string>{{"Devices", "<folder>"},
                                                                    {"Devices/Orbit", "<folder>"},
                                                                    {"Devices/Orbit/simulator.json", "{}"},
                                                                    {"Sdks", "<folder>"},
                                                                    {"Sdks/sdk-7.2.0", "<folder>"},
                                                                    {"Sdks/sdk-7.2.0/bin", "<folder>"},
                                                                    {"Sdks/sdk-7.2.0/bin/tool", "tool"},
                                                                    {"Fonts", "<folder>"},
                                                                    {"Fonts/a.ttf", "font"}}));
    EXPECT_EQ(snapshot(current()), (std::map<std::string, std::string>{{"sdkmanager-config.ini", "stays"}}));
}

TEST_F(MoveDownloadLocationTest, DevicesButNoSdksRollsBack) {
    writeFile(current() + "/Devices/Orbit/simulator.json", "{}");
    writeFile(current() + "/Fonts/a.ttf", "font");
    fs::create_directories(next());
    const auto before = snapshot(base());

    EXPECT_EQ(move(next()).value(), 16777232u);
    const auto messages = m_ui.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, UiBridge::DialogKind::Error);
    EXPECT_EQ(messages[0].second, MoveFailedMessage);
    EXPECT_EQ(snapshot(base()), before);
}

TEST_F(MoveDownloadLocationTest, ReplacesWhatStoodAtTheNewLocationOnlyOnSuccess) {
    writeFile(current() + "/Devices/Orbit/simulator.json", "new device");
    writeFile(current() + "/Sdks/sdk/x", "new sdk");
    writeFile(current() + "/Fonts/a.ttf", "new font");
    writeFile(next() + "/Sdks/old-sdk/y", "replaced, as the user agreed");
    writeFile(next() + "/other/z", "not ours");

    EXPECT_EQ(move(next()), ErrorCode());
    EXPECT_EQ(readFile(next() + "/Sdks/sdk/x"), "new sdk");
    EXPECT_FALSE(pathExists(next() + "/Sdks/old-sdk"));
    EXPECT_EQ(readFile(next() + "/other/z"), "not ours");
    // Nothing set aside is left behind.
    for (const auto& entry : fs::directory_iterator(next()))
        EXPECT_EQ(entry.path().filename().string().find(".replaced"), std::string::npos) << entry.path();
}

TEST_F(MoveDownloadLocationTest, AFailedMoveOntoExistingDataLosesNothing) {
    struct Case {
        const char* what;
        std::function<void(const std::string& current, const std::string& next)> prepare;
        std::string target; // relative to the base folder
    };
    const Case cases[] = {
        {"existing folders, fails at Fonts",
         [](const std::string& current, const std::string& next) {
             writeFile(current + "/Devices/d", "current device");
             writeFile(current + "/Sdks/s", "current sdk");
             writeFile(next + "/Devices/d", "existing device");
             writeFile(next + "/Sdks/s", "existing sdk");
             writeFile(next + "/Fonts/f", "existing font");
         },
         "next"},
        {"current location inside the new one's Devices",
         [](const std::string& current, const std::string&) {
             writeFile(current + "/Devices/d", "current device");
             writeFile(current + "/Sdks/s", "current sdk");
             writeFile(current + "/Fonts/f", "current font");
         },
         "current/Devices/.."}, // the base folder itself, spelled through the current location
        {"new location inside the current Sdks",
         [](const std::string& current, const std::string&) {
             writeFile(current + "/Devices/d", "current device");
             writeFile(current + "/Sdks/s", "current sdk");
             writeFile(current + "/Fonts/f", "current font");
         },
         "current/Sdks/inner"},
    };
    for (const Case& c : cases) {
        fs::remove_all(current());
        fs::remove_all(next());
        c.prepare(current(), next());
        const auto before = snapshot(base());
        move(base() + "/" + c.target);
        EXPECT_EQ(snapshot(base()), before) << c.what;
    }
}

TEST_F(MoveDownloadLocationTest, CurrentLocationContainedInTheNewOneIsNeverDeleted) {
    // The current location is "base/Devices/lumora/": moving to "base/" would replace "base/Devices",
    // which holds the current location itself.
    const std::string nested = base() + "/Devices/lumora";
    PersistedSettings::instance().setDownloadLocation(wxString::FromUTF8(nested + "/"));
    writeFile(nested + "/Devices/d", "device");
    writeFile(nested + "/Sdks/s", "sdk");
    writeFile(nested + "/Fonts/f", "font");
    const auto before = snapshot(base());

    EXPECT_EQ(move(base()), ErrorCode(MoveFailed));
    EXPECT_EQ(snapshot(base()), before);
}

TEST_F(MoveDownloadLocationTest, TheSameFolderSpelledDifferentlyKeepsEverything) {
    writeFile(current() + "/Devices/d", "device");
    writeFile(current() + "/Sdks/s", "sdk");
    writeFile(current() + "/Fonts/f", "font");
    const auto before = snapshot(base());

    EXPECT_EQ(move(base() + "/./current/"), ErrorCode());
    EXPECT_EQ(snapshot(base()), before);
    EXPECT_TRUE(m_ui.messages().empty());
}
