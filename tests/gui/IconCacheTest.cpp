// The icon cache over the icons this build drew (copied into a scratch folder, so a test may remove one),
// and the window icon compiled into the program.
#include "widgets/IconCache.h"
#include "IconCacheTestSupport.h"
#include "gui/support/GuiTest.h"
#include "storage/FileSystem.h"
#include "support/TempDir.h"
#include "widgets/Utils.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "widgets/AppIcon.xpm"

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

// The build draws its icons into <build>/share/sdkmanager; this test runs from <build>/tests.
wxString builtIconFolder() {
    // GetPath leaves out the file name, so for an executable /b/tests/run the folder starts as
    // /b/tests, becomes /b without its last directory, and ends as /b/share/sdkmanager.
    wxFileName folder(wxStandardPaths::Get().GetExecutablePath());
    folder.RemoveLastDir();
    folder.AppendDir("share");
    folder.AppendDir("sdkmanager");
    return folder.GetPath();
}

// Copies each file named in kIconFileNames into a scratch folder and makes that the resources
// folder. The folder is public because tests delete files from it and need its path to restore the
// variable after changing it.
class BuiltIcons : public ::testing::Environment {
public:
    void SetUp() override {
        folder = std::make_unique<TempDir>();
        for (const char* name : kIconFileNames) {
            const wxString source = wxFileName(builtIconFolder(), name).GetFullPath();
            // A fatal failure in an environment's SetUp makes GoogleTest skip the tests, so a
            // build without its icons is reported here by file name.
            ASSERT_TRUE(wxFileExists(source)) << source << " was not drawn by the build";
            ASSERT_TRUE(wxCopyFile(source, *folder / name));
        }
        wxSetEnv("SDKMANAGER_RESOURCES_DIR", folder->path());
    }
    void TearDown() override { folder.reset(); }

    std::unique_ptr<TempDir> folder;
};

// AddGlobalTestEnvironment returns the pointer it was given as the base type, so the cast back is
// valid. GoogleTest owns the object, and its folder stays null until SetUp has run, so pathOf may
// be called only from within a test.
BuiltIcons* const kBuiltIcons = static_cast<BuiltIcons*>(::testing::AddGlobalTestEnvironment(new BuiltIcons));

std::string pathOf(IconId id) {
    // The numeric value of an IconId is its index in kIconFileNames, so the two must keep the same
    // order.
    return *kBuiltIcons->folder / kIconFileNames[static_cast<std::size_t>(id)];
}

class IconCacheTest : public ::testing::Test {
protected:
    void SetUp() override { failOnToolkitAsserts(); }
};

// Compares the colour bytes only, three per pixel, and not the alpha channel. The size check has
// to come before std::equal, which reads as many bytes from b as a has: 24 by 24 pixels make 1728
// bytes. An empty image equals nothing, not even another empty one.
bool samePixels(const wxImage& a, const wxImage& b) {
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

} // namespace

TEST_F(IconCacheTest, SameIconIsTheSameBitmapReadOnlyOnce) {
    const auto first = getIcon(IconId::Download);
    ASSERT_TRUE(first->IsOk());
    EXPECT_EQ(getIcon(IconId::Download), first);

    // Once loaded, the file is not read again: removing it changes nothing for the rest of the run.
    ASSERT_EQ(std::remove(pathOf(IconId::Download).c_str()), 0);
    // The copy stays deleted for later tests in this process. They still get Download, because it
    // was loaded before the removal.
    EXPECT_EQ(getIcon(IconId::Download), first);
    EXPECT_TRUE(getIcon(IconId::Download)->IsOk());
    EXPECT_NE(getIcon(IconId::Delete), first);
}

TEST_F(IconCacheTest, EveryDrawnIconLoadsWithATransparentBackgroundAtItsSize) {
    // Status marks and arrows sit in 20-pixel places; the buttons and the spinner are a little larger.
    struct Case {
        IconId id;
        int size;
    };
    const Case cases[] = {
        {IconId::CollapseArrow, 20},    {IconId::ExpandedArrow, 20}, {IconId::Download, 24},
        {IconId::Delete, 24},           {IconId::New, 20},           {IconId::Future, 20},
        {IconId::AvailableUpdates, 20}, {IconId::AppIcon, 128},      {IconId::Processing1, 24},
        {IconId::Processing2, 24},      {IconId::Processing3, 24},   {IconId::Processing4, 24},
        {IconId::Processing5, 24},      {IconId::Processing6, 24},   {IconId::Processing7, 24},
        {IconId::Processing8, 24},
    };
    // An icon added to kIconFileNames without a row in the table fails here instead of going
    // unchecked.
    ASSERT_EQ(std::size(cases), kIconCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(kIconFileNames[static_cast<std::size_t>(c.id)]);
        const auto bitmap = getIcon(c.id);
        ASSERT_TRUE(bitmap->IsOk());
        EXPECT_EQ(bitmap->GetSize(), wxSize(c.size, c.size));
        const wxImage image = bitmap->ConvertToImage();
        // GetAlpha may be called only on an image with an alpha channel, so a missing channel ends
        // the test before the corner is read.
        ASSERT_TRUE(image.HasAlpha());
        EXPECT_EQ(image.GetAlpha(0, 0), 0) << "the corner should be transparent";
    }
}

TEST_F(IconCacheTest, ProcessingAnimationIsTheEightSpinnerFramesNinetyMillisecondsApart) {
    const auto animation = getAnimation(0);
    ASSERT_TRUE(animation);
    EXPECT_EQ(getAnimation(0), animation);
    ASSERT_EQ(animation->getFrameCount(), 8u);

    for (std::size_t frame = 0; frame < 8; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(animation->getInterval(frame), 90);
        // Relies on Processing1 to Processing8 being consecutive values: frame 3 gives
        // Processing4.
        const auto icon = getIcon(static_cast<IconId>(static_cast<std::size_t>(IconId::Processing1) + frame));
        // Needs both images to be valid, so the comparison with the next frame cannot pass merely
        // because this frame is empty. That comparison wraps around, setting frame 7 against frame
        // 0.
        EXPECT_TRUE(samePixels(animation->getFrame(frame), icon->ConvertToImage()));
        // Each frame differs from the next one, or the spinner would stand still.
        EXPECT_FALSE(samePixels(animation->getFrame(frame), animation->getFrame((frame + 1) % 8)));
    }
    // Valid frames are 0 to 7, and an index past the end gives an empty image.
    EXPECT_FALSE(animation->getFrame(8).IsOk());
}

TEST_F(IconCacheTest, ResourcesDirectoryIsTheOverrideOrTheInstallationsOwn) {
    // DirName treats the whole path as a directory. The plain constructor would take the last
    // component for a file name, and GetPath would drop it.
    EXPECT_EQ(resourcesDirectory().GetPath(), wxFileName::DirName(kBuiltIcons->folder->path()).GetPath());
    const wxString installed = wxFileName::DirName(wxStandardPaths::Get().GetResourcesDir()).GetPath();
    for (const bool emptyOverride : {false, true}) {
        SCOPED_TRACE(emptyOverride ? "empty override" : "no override");
        if (emptyOverride)
            wxSetEnv("SDKMANAGER_RESOURCES_DIR", "");
        else
            wxUnsetEnv("SDKMANAGER_RESOURCES_DIR");
        EXPECT_EQ(resourcesDirectory().GetPath(), installed);
    }
    // The environment is shared by the whole process, so the scratch folder is put back for the
    // tests that follow. The loop uses EXPECT, which does not return early, so a mismatch still
    // reaches this line.
    wxSetEnv("SDKMANAGER_RESOURCES_DIR", kBuiltIcons->folder->path());
}

TEST_F(IconCacheTest, WindowIconIsTheCompiledIn128PixelPictureOf22Colours) {
    int width = 0, height = 0, colours = 0, charsPerPixel = 0;
    // The first string of an XPM holds width, height, number of colours and characters per pixel.
    // The 4 is the number of fields sscanf must convert before the values below mean anything.
    ASSERT_EQ(std::sscanf(lumora_icon_xpm[0], "%d %d %d %d", &width, &height, &colours, &charsPerPixel), 4);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 128);
    EXPECT_EQ(colours, 22);

    // Windows get it whatever the resources folder holds.
    wxSetEnv("SDKMANAGER_RESOURCES_DIR", "/nonexistent");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "icon");
    Utils::setWindowIcon(frame);
    ASSERT_EQ(frame->GetIcons().GetIconCount(), 1u);
    const wxIcon icon = frame->GetIcons().GetIconByIndex(0);
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), 128);
    EXPECT_EQ(icon.GetHeight(), 128);
    frame->Destroy();
    pumpEvents(std::chrono::milliseconds(50));
    wxSetEnv("SDKMANAGER_RESOURCES_DIR", kBuiltIcons->folder->path());
}
