// The processing button under the virtual display, with icons of one marked colour each, so the tests can
// tell from the button's bitmap which icon or frame it shows.
#include "widgets/Gif.h"
#include "IconCacheTestSupport.h"
#include "gui/support/GuiTest.h"
#include "support/TempDir.h"
#include "widgets/IconCache.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <memory>
#include <vector>

using namespace SdkManager;
using namespace SdkManager::Testing;
using namespace std::chrono_literals;

namespace {

unsigned char iconMark(IconId id) {
    return static_cast<unsigned char>(10 + 10 * static_cast<int>(id));
}
int frameMark(int frame) {
    return iconMark(static_cast<IconId>(static_cast<int>(IconId::Processing1) + frame));
}

// Every icon file present, each painted with its own mark, in a folder the icon cache is pointed at.
class MarkedIcons : public ::testing::Environment {
public:
    void SetUp() override {
        m_folder = std::make_unique<TempDir>();
        for (std::size_t id = 0; id < kIconCount; ++id)
            writeMarkedPng(*m_folder / kIconFileNames[id], 24, iconMark(static_cast<IconId>(id)));
        wxSetEnv("SDKMANAGER_RESOURCES_DIR", m_folder->path());
    }
    void TearDown() override { m_folder.reset(); }

private:
    std::unique_ptr<TempDir> m_folder;
};

const auto* const kMarkedIcons = ::testing::AddGlobalTestEnvironment(new MarkedIcons);

class GifTest : public ::testing::Test {
protected:
    void SetUp() override {
        failOnToolkitAsserts();
        m_frame = new wxFrame(nullptr, wxID_ANY, "Gif test");
        m_frame->Show();
    }
    void TearDown() override {
        if (m_frame)
            m_frame->Destroy();
        pumpEvents(50ms);
    }

    Gif* makeGif(wxWindowID id = wxID_ANY) { return new Gif(m_frame, 0, id); }

    // The shown picture must always be the frame the button says it is on.
    static bool showsItsCurrentFrame(const Gif& gif) {
        return markOf(gif.GetBitmapLabel()) == frameMark(gif.currentFrame());
    }

    wxWeakRef<wxFrame> m_frame;
};

} // namespace

TEST_F(GifTest, NewButtonIsABorderlessButtonRestingOnTheFirstFrame) {
    Gif* gif = makeGif(5156);
    EXPECT_EQ(gif->GetId(), 5156);
    EXPECT_EQ(gif->GetName(), "button");
    EXPECT_TRUE(gif->HasFlag(wxBORDER_NONE));
    EXPECT_FALSE(gif->isRunning());
    EXPECT_EQ(gif->currentFrame(), 0);
    EXPECT_EQ(markOf(gif->GetBitmapLabel()), frameMark(0));

    // Device rows let the toolkit choose the identifier.
    EXPECT_NE(makeGif()->GetId(), wxID_ANY);
}

TEST_F(GifTest, RunningAnimationCyclesThroughEveryFrameInOrder) {
    Gif* gif = makeGif();
    gif->setStaticBitmap(IconId::Download);
    gif->start();
    // Starting does not redraw: the first new frame appears one interval later.
    EXPECT_EQ(markOf(gif->GetBitmapLabel()), iconMark(IconId::Download));
    EXPECT_TRUE(gif->isRunning());

    std::vector<int> seen;
    bool consistent = true;
    ASSERT_TRUE(waitFor(
        [&] {
            const int frame = gif->currentFrame();
            if (frame != 0 || !seen.empty()) {
                consistent = consistent && showsItsCurrentFrame(*gif);
                if (seen.empty() || seen.back() != frame)
                    seen.push_back(frame);
            }
            // Round the whole ring and back to the first frame.
            return seen.size() >= 8 && seen.back() == 0;
        },
        20s));
    EXPECT_TRUE(consistent);
    EXPECT_EQ(seen.front(), 1);
    // The timer restarts from each tick, so one pump of the event loop moves at most a frame or two.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        const int step = (seen[i] - seen[i - 1] + 8) % 8;
        EXPECT_TRUE(step == 1 || step == 2) << "from frame " << seen[i - 1] << " to " << seen[i];
    }
}

TEST_F(GifTest, StopShowsTheStaticBitmapAndEndsTheAnimation) {
    Gif* gif = makeGif();
    gif->setStaticBitmap(IconId::Download);
    EXPECT_EQ(markOf(gif->GetBitmapLabel()), iconMark(IconId::Download));

    gif->start();
    ASSERT_TRUE(waitFor([&] { return gif->currentFrame() >= 2; }));
    EXPECT_TRUE(showsItsCurrentFrame(*gif));

    gif->stop();
    EXPECT_FALSE(gif->isRunning());
    EXPECT_EQ(markOf(gif->GetBitmapLabel()), iconMark(IconId::Download));
    const int frame = gif->currentFrame();
    pumpEvents(400ms);
    EXPECT_EQ(gif->currentFrame(), frame) << "the timer kept ticking after stop";
    EXPECT_EQ(markOf(gif->GetBitmapLabel()), iconMark(IconId::Download));
}

TEST_F(GifTest, RestartShowsTheStaticBitmapUntilTheFirstTickThenFrameOne) {
    Gif* gif = makeGif();
    gif->setStaticBitmap(IconId::Delete);
    gif->start();
    ASSERT_TRUE(waitFor([&] { return gif->currentFrame() >= 3; }));
    gif->stop();

    gif->start();
    EXPECT_EQ(gif->currentFrame(), 0);
    EXPECT_EQ(markOf(gif->GetBitmapLabel()), iconMark(IconId::Delete));
    ASSERT_TRUE(waitFor([&] { return markOf(gif->GetBitmapLabel()) != iconMark(IconId::Delete); }));
    EXPECT_EQ(markOf(gif->GetBitmapLabel()), frameMark(1));
}

TEST_F(GifTest, StaticBitmapChosenWhileRunningWaitsForStop) {
    Gif* gif = makeGif();
    gif->setStaticBitmap(IconId::Download);
    gif->start();
    ASSERT_TRUE(waitFor([&] { return gif->currentFrame() >= 1; }));

    gif->setStaticBitmap(IconId::Delete);
    EXPECT_TRUE(gif->isRunning());
    EXPECT_TRUE(showsItsCurrentFrame(*gif));
    const int frame = gif->currentFrame();
    ASSERT_TRUE(waitFor([&] { return gif->currentFrame() != frame; })) << "the animation was interrupted";
    EXPECT_TRUE(showsItsCurrentFrame(*gif));

    gif->stop();
    EXPECT_EQ(markOf(gif->GetBitmapLabel()), iconMark(IconId::Delete));
}

TEST_F(GifTest, StopWithoutStaticBitmapRestsOnTheFirstFrame) {
    Gif* gif = makeGif();
    gif->stop();
    EXPECT_EQ(markOf(gif->GetBitmapLabel()), frameMark(0));

    gif->start();
    ASSERT_TRUE(waitFor([&] { return gif->currentFrame() >= 2; }));
    gif->stop();
    EXPECT_FALSE(gif->isRunning());
    EXPECT_EQ(markOf(gif->GetBitmapLabel()), frameMark(0));
}

TEST_F(GifTest, ButtonsShareTheCachedAnimationButRunOnTheirOwn) {
    Gif* running = makeGif();
    Gif* idle = makeGif();
    idle->setStaticBitmap(IconId::Download);
    running->start();
    ASSERT_TRUE(waitFor([&] { return running->currentFrame() >= 2; }));
    EXPECT_FALSE(idle->isRunning());
    EXPECT_EQ(idle->currentFrame(), 0);
    EXPECT_EQ(markOf(idle->GetBitmapLabel()), iconMark(IconId::Download));
}

TEST_F(GifTest, DestroyingARunningButtonLeavesNoTimerBehind) {
    wxWeakRef<Gif> gif = makeGif();
    gif->start();
    ASSERT_TRUE(waitFor([&] { return gif->currentFrame() >= 1; }));
    gif->Destroy();
    EXPECT_FALSE(gif);
    // Ticks that were due must not reach the destroyed button.
    pumpEvents(400ms);

    // The whole window going away with a running button in it is just as safe.
    makeGif()->start();
    m_frame->Destroy();
    pumpEvents(400ms);
}
