// Installing a staged build: what is replaced, what is refused, and what is left on disk either way.
#include "UpdaterFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

constexpr const char* Archive = "sdkmanager-1.0.17-linux.zip";

unsigned permissionsOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

} // namespace

TEST(UpdaterInstall, PendingExactlyWhenTheStagingFolderExists) {
    FakeInstallation installation;
    TestKey key;
    auto updater = installation.updater(key.signature());
    EXPECT_EQ(updater->hasPendingUpdate(), ErrorCode(NoPendingUpdate));
    std::filesystem::create_directory(installation.staging());
    EXPECT_TRUE(updater->hasPendingUpdate().isSuccess());
}

TEST(UpdaterInstall, ReplacesTheInstallationAndIgnoresHiddenFiles) {
    FakeInstallation installation;
    TestKey key;
    installation.stageSigned(Archive, FakeInstallation::build(), key);
    writeFile(installation.staging() + "/.directory", "hidden, not a build");

    EXPECT_TRUE(installation.updater(key.signature())->installUpdate().isSuccess());

    EXPECT_EQ(readFile(installation.executable()), "new build");
    EXPECT_EQ(permissionsOf(installation.executable()), 0755u);
    // The old shared data is gone as a whole, not merely overwritten.
    EXPECT_EQ(readFile(installation.path("share/sdkmanager/icon.png")), "new icon");
    EXPECT_EQ(readFile(installation.path("share/sdkmanager/acknowledgements.html")), "new page");
    EXPECT_FALSE(pathExists(installation.path("share/sdkmanager/only-in-old.html")));
    EXPECT_FALSE(pathExists(installation.staging()));
    // The running program's file stays beside the new one until the next start.
    EXPECT_EQ(readFile(installation.path("bin/old_executable")), "old build");

    auto nextStart = installation.updater(key.signature());
    EXPECT_FALSE(pathExists(installation.path("bin/old_executable")));
    EXPECT_EQ(readFile(installation.executable()), "new build");
}

struct Refusal {
    const char* name;
    std::function<void(const FakeInstallation&, const TestKey&)> stage;
    bool updaterHasKey;
    GeneralError expected;
};

// Named in the test output by its case name.
void PrintTo(const Refusal& c, std::ostream* out) {
    *out << c.name;
}

class UpdaterRefusal : public ::testing::TestWithParam<Refusal> {};

// Nothing of the installation changes, the result names why, and the staging folder is gone, so the next
// start is an ordinary one.
TEST_P(UpdaterRefusal, InstallsNothing) {
    const Refusal& refusal = GetParam();
    FakeInstallation installation;
    TestKey key;
    refusal.stage(installation, key);
    const UpdateSignature signature = refusal.updaterHasKey ? key.signature() : UpdateSignature("");

    const ErrorCode result = installation.updater(signature)->installUpdate();

    EXPECT_EQ(result, ErrorCode(refusal.expected)) << result.value();
    EXPECT_TRUE(installation.isUntouched());
    EXPECT_FALSE(pathExists(installation.staging()));
}

INSTANTIATE_TEST_SUITE_P(
    StagedFolders, UpdaterRefusal,
    ::testing::Values(
        Refusal{"NoStagingFolder", [](const FakeInstallation&, const TestKey&) {}, true, NoPendingUpdate},
        Refusal{"EmptyStagingFolder",
                [](const FakeInstallation& i, const TestKey&) {
                    std::filesystem::create_directories(i.staging());
                },
                true, NoPendingUpdate},
        Refusal{"TwoArchives",
                [](const FakeInstallation& i, const TestKey& key) {
                    i.stageSigned(Archive, FakeInstallation::build(), key);
                    i.stageSigned("sdkmanager-1.0.18-linux.zip", FakeInstallation::build(), key);
                },
                true, NoPendingUpdate},
        Refusal{"OnlyASubfolder",
                [](const FakeInstallation& i, const TestKey&) {
                    writeFile(i.staging() + "/folder/" + Archive, FakeInstallation::build());
                },
                true, NoPendingUpdate},
        Refusal{
            "MissingSignature",
            [](const FakeInstallation& i, const TestKey&) { i.stage(Archive, FakeInstallation::build()); },
            true, UpdateSignatureInvalid},
        Refusal{"SignedByAnotherKey",
                [](const FakeInstallation& i, const TestKey&) {
                    i.stageSigned(Archive, FakeInstallation::build(), TestKey());
                },
                true, UpdateSignatureInvalid},
        Refusal{"AlteredAfterSigning",
                [](const FakeInstallation& i, const TestKey& key) {
                    i.stageSigned(Archive, FakeInstallation::build(), key);
                    i.stage(Archive, FakeInstallation::build("altered build"));
                },
                true, UpdateSignatureInvalid},
        Refusal{"TruncatedSignature",
                [](const FakeInstallation& i, const TestKey& key) {
                    const std::string build = FakeInstallation::build();
                    i.stage(Archive, build);
                    writeFile(i.staging() + "/." + Archive + ".sig", key.sign(build).substr(0, 63));
                },
                true, UpdateSignatureInvalid},
        // Installing it would leave no program to start.
        Refusal{"SignedArchiveWithoutTheProgram",
                [](const FakeInstallation& i, const TestKey& key) {
                    i.stageSigned(Archive, ZipBuilder().file("share/sdkmanager/icon.png", "new icon").bytes(),
                                  key);
                },
                true, NoPendingUpdate},
        // A build without a key checks no signature, but still the layout of what it installs.
        Refusal{"UnsignedArchiveWithoutTheProgramAndNoKey",
                [](const FakeInstallation& i, const TestKey&) {
                    i.stage(Archive, ZipBuilder().file("share/sdkmanager/icon.png", "new icon").bytes());
                },
                false, NoPendingUpdate}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The download site publishes no signatures: without a key the staged build is installed as it is, and a
// signature that happens to lie beside it is not looked at.
TEST(UpdaterInstall, BuildWithoutKeyInstallsUnsignedBuilds) {
    for (bool withForeignSignature : {false, true}) {
        FakeInstallation installation;
        if (withForeignSignature)
            installation.stageSigned(Archive, FakeInstallation::build(), TestKey());
        else
            installation.stage(Archive, FakeInstallation::build());

        EXPECT_TRUE(installation.updater(UpdateSignature(""))->installUpdate().isSuccess())
            << withForeignSignature;
        EXPECT_EQ(readFile(installation.executable()), "new build");
        EXPECT_FALSE(pathExists(installation.staging()));
    }
}

TEST(UpdaterInstall, ExecutableThatCannotBeMovedAsideInstallsNothing) {
    FakeInstallation installation;
    TestKey key;
    installation.stageSigned(Archive, FakeInstallation::build(), key);
    // A folder with content where the old executable goes: the rename fails (also for root).
    writeFile(installation.path("bin/old_executable/keep"), "x");

    const ErrorCode result = installation.updater(key.signature())->installUpdate();

    EXPECT_EQ(result, ErrorCode(NoPendingUpdate));
    EXPECT_EQ(readFile(installation.executable()), "old build");
    EXPECT_EQ(readFile(installation.path("share/sdkmanager/icon.png")), "old icon");
    EXPECT_FALSE(pathExists(installation.staging()));
}

TEST(UpdaterInstall, BrokenArchiveRestoresTheExecutableAndSharedData) {
    FakeInstallation installation;
    TestKey key;
    // Signed and holding the program, but its last entry cannot be written: "share" is a folder.
    const std::string broken = ZipBuilder()
                                   .file("bin/sdkmanager", "new build")
                                   .file("share/sdkmanager/icon.png", "new icon")
                                   .file("share", "a file where a folder is")
                                   .bytes();
    installation.stageSigned(Archive, broken, key);

    const ErrorCode result = installation.updater(key.signature())->installUpdate();

    EXPECT_FALSE(result.isSuccess());
    EXPECT_EQ(result.category(), ErrorCategory::General);
    EXPECT_TRUE(installation.isUntouched());
    EXPECT_FALSE(pathExists(installation.path("share/sdkmanager/acknowledgements.html")));
    EXPECT_FALSE(pathExists(installation.staging()));
}
