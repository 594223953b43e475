// A broken installation: the resources folder has no icons but one damaged file. Windows still open with
// blank buttons; nothing fails, asserts or pops up a message.
#include "IconCacheTestSupport.h"
#include "gui/support/GuiTest.h"
#include "support/TempDir.h"
#include "widgets/Gif.h"
#include "widgets/IconCache.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <memory>

using namespace SdkManager;
using namespace SdkManager::Testing;
using namespace std::chrono_literals;

namespace {

// Runs the icon cache and the Gif button against a resources folder holding a single file,
// icons8-delete.png, whose content is plain text. A global environment creates that folder and
// points SDKMANAGER_RESOURCES_DIR at it before the first test, since what the cache finds on a
// first request is expected to stay for the run. The fixture swaps in a log target that counts
// errors and warnings, and both tests finish by expecting that count to be zero.
class BrokenInstallation : public ::testing::Environment {
public:
    void SetUp() override {
        m_folder = std::make_unique<TempDir>();
        writeFile(*m_folder / "icons8-delete.png", "this is not a picture");
        wxSetEnv("SDKMANAGER_RESOURCES_DIR", m_folder->path());
    }
    void TearDown() override { m_folder.reset(); }

private:
    std::unique_ptr<TempDir> m_folder;
};

// GoogleTest takes ownership of the environment and deletes it, so nothing here may do so.
// Registering it during static initialisation puts it in place before the tests start.
const auto* const kBrokenInstallation = ::testing::AddGlobalTestEnvironment(new BrokenInstallation);

// Counts what would reach the user as a logged error or warning.
class CountingLog : public wxLog {
public:
    int problems = 0;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo& info) override {
        // wxLog numbers its levels from the most severe upwards, so this counts fatal errors (0),
        // errors (1) and warnings (2), while a plain message (3) passes uncounted.
        if (level <= wxLOG_Warning)
            ++problems;
        wxLog::DoLogRecord(level, message, info);
    }
    void DoLogTextAtLevel(wxLogLevel, const wxString& message) override {
        fprintf(stderr, "%s\n", message.utf8_str().data());
    }
};

class IconCacheMissingFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        failOnToolkitAsserts();
        m_previousLog = wxLog::SetActiveTarget(&m_log);
    }
    // The log target is a member of the fixture, so wxLog must be given back the previous one
    // before the fixture is destroyed.
    void TearDown() override { wxLog::SetActiveTarget(m_previousLog); }

    CountingLog m_log;
    wxLog* m_previousLog = nullptr;
};

} // namespace

TEST_F(IconCacheMissingFilesTest, MissingAndDamagedIconsAreEmptyBitmapsKeptForTheRun) {
    for (std::size_t id = 0; id < kIconCount; ++id) {
        SCOPED_TRACE(kIconFileNames[id]);
        const auto icon = getIcon(static_cast<IconId>(id));
        ASSERT_TRUE(icon);
        EXPECT_FALSE(icon->IsOk());
        // A second request has to return the same object, which shows that a failed load is
        // remembered just like a good one.
        EXPECT_EQ(getIcon(static_cast<IconId>(id)), icon);
    }
    const auto animation = getAnimation(0);
    ASSERT_EQ(animation->getFrameCount(), 8u);
    for (std::size_t frame = 0; frame < 8; ++frame)
        EXPECT_FALSE(animation->getFrame(frame).IsOk());
    EXPECT_EQ(m_log.problems, 0);
}

TEST_F(IconCacheMissingFilesTest, WindowsOpenWithBlankButtonsThatStillWork) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "blank buttons");
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    auto* spinner = new Gif(frame, 0);
    auto* action = new Gif(frame, 0, 5156);
    sizer->Add(spinner);
    sizer->Add(action);
    frame->SetSizerAndFit(sizer);
    frame->Show();

    spinner->start();
    // Delete is the damaged file and Download, set further down, has no file at all, so both kinds
    // of failure reach the button.
    action->setStaticBitmap(IconId::Delete);
    action->start();
    // Let the animations tick over their empty frames.
    ASSERT_TRUE(waitFor([&] { return spinner->currentFrame() >= 3 && action->currentFrame() >= 3; }));
    action->stop();
    action->setStaticBitmap(IconId::Download);
    EXPECT_FALSE(action->GetBitmapLabel().IsOk());
    EXPECT_FALSE(spinner->GetBitmapLabel().IsOk());
    EXPECT_TRUE(frame->IsShown());

    // Destroy only schedules a top-level window for deletion, so events are pumped before the
    // problems are counted.
    frame->Destroy();
    pumpEvents(100ms);
    EXPECT_EQ(m_log.problems, 0);
}
