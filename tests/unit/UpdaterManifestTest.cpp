// Which manifests announce a build: only one strictly newer than 1.0.16, with an archive name that can be a
// plain file in the staging folder.
#include "update/Updater.h"

#include <gtest/gtest.h>

using namespace SdkManager;

namespace {

struct ManifestCase {
    const char* name;
    const char* body;
    const char* announced; // empty: nothing is announced
};

// Named in the test output by its case name.
void PrintTo(const ManifestCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdaterManifest : public ::testing::TestWithParam<ManifestCase> {};

} // namespace

TEST_P(UpdaterManifest, AnnouncesOnlyNewerBuilds) {
    EXPECT_EQ(Updater::newerBuildArchive(GetParam().body), GetParam().announced);
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, UpdaterManifest,
    ::testing::Values(
        ManifestCase{"SameVersion", R"({"version":"1.0.16","linux":"sdkmanager-1.0.16.zip"})", ""},
        ManifestCase{"OlderVersion", R"({"version":"1.0.15","linux":"sdkmanager-1.0.15.zip"})", ""},
        ManifestCase{"NextMicro", R"({"version":"1.0.17","linux":"sdkmanager-1.0.17.zip","mac":"m.zip"})",
                     "sdkmanager-1.0.17.zip"},
        ManifestCase{"NextMajor", R"({"version":"2.0.0","linux":"sdkmanager-2.0.0.zip","windows":"w.zip"})",
                     "sdkmanager-2.0.0.zip"},
        // 1.1 would be newer, but a version has three parts.
        ManifestCase{"TwoParts", R"({"version":"1.1","linux":"sdkmanager-1.1.zip"})", ""},
        ManifestCase{"NotAVersion", R"({"version":"latest","linux":"sdkmanager.zip"})", ""},
        ManifestCase{"VersionNotText", R"({"version":2,"linux":"sdkmanager.zip"})", ""},
        ManifestCase{"VersionIsObject", R"({"version":{"major":2},"linux":"sdkmanager.zip"})", ""},
        ManifestCase{"NoLinuxBuild", R"({"version":"1.0.17","mac":"m.zip"})", ""},
        ManifestCase{"LinuxNotText", R"({"version":"1.0.17","linux":["a.zip"]})", ""},
        ManifestCase{"ArchiveNameWithPath", R"({"version":"1.0.17","linux":"../../bin/sdkmanager"})", ""},
        ManifestCase{"ArchiveNameAbsolute", R"({"version":"1.0.17","linux":"/tmp/sdkmanager.zip"})", ""},
        ManifestCase{"HiddenArchiveName", R"({"version":"1.0.17","linux":".sdkmanager.zip"})", ""},
        ManifestCase{"EmptyArchiveName", R"({"version":"1.0.17","linux":""})", ""},
        ManifestCase{"NotJson", "<html>maintenance</html>", ""},
        ManifestCase{"JsonArray", R"(["1.0.17"])", ""}),
    [](const ::testing::TestParamInfo<ManifestCase>& info) { return std::string(info.param.name); });

// A manifest built to break the reader announces nothing, and the process survives it.
TEST(UpdaterHostileManifest, UnreadableManifestsAnnounceNothing) {
    std::string nestedInVersion = R"({"linux":"sdkmanager-9.0.0.zip","version":)";
    for (int i = 0; i < 1000; ++i)
        nestedInVersion += R"({"v":)";
    nestedInVersion += "\"9.0.0\"" + std::string(1000, '}') + "}";
    const std::string nestedArrays = std::string(100000, '[') + std::string(100000, ']');
    for (const std::string& body : {nestedInVersion, nestedArrays})
        EXPECT_EQ(Updater::newerBuildArchive(body), "");
}
