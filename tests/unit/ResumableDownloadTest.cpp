// Downloads that lose nothing: a drop or a server error is tried again by itself and only the rest is asked
// for, a changed archive starts over, a refusal fails at once, and a cancelled download resumes later.
#include "services/ResumableDownload.h"
#include "WebRequestTestSupport.h"
#include "services/RetryPolicy.h"
#include "storage/FileDigest.h"
#include "support/LocalServices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <fstream>
#include <iterator>

using namespace SdkManager;
using namespace SdkManager::Testing;
using namespace std::chrono_literals;

namespace {

const auto* const g_application = ::testing::AddGlobalTestEnvironment(new ConsoleApplication);

constexpr std::uint64_t ArchiveSize = 2 * 1024 * 1024;
const std::string ArchivePath = "/production/developer/downloads/lumora/sdks/lumora-sdk-lin-8.1.1.zip";

std::string readAll(const wxString& path) {
    std::ifstream in(std::string(path.fn_str()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ResumableDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TMPDIR", m_temporary.path().c_str(), 1);
        RetryPolicy::Settings quick;
        quick.firstDelay = 10ms;
        quick.longestDelay = 40ms;
        RetryPolicy::setSettings(quick);
        m_expected = m_services.get(ArchivePath).body;
        ASSERT_EQ(m_expected.size(), ArchiveSize);
        m_services.clearRequestLog();
    }

    wxString address() const { return wxString::FromUTF8(m_services.url(ArchivePath)); }

    // The GETs of the archive, in order.
    std::vector<Json::Value> archiveRequests() const {
        std::vector<Json::Value> found;
        for (const Json::Value& entry : m_services.requestLog())
            if (entry["path"].asString() == ArchivePath && entry["method"].asString() == "GET")
                found.push_back(entry);
        return found;
    }

    TempDir m_temporary;
    LocalServices m_services{{"--sdk-size", std::to_string(ArchiveSize)}};
    std::string m_expected;
};

} // namespace

TEST_F(ResumableDownloadTest, ADropAtSixtyPercentFetchesOnlyTheRest) {
    const std::uint64_t cut = ArchiveSize * 6 / 10;
    m_services.dropAfter(ArchivePath, static_cast<long long>(cut));
    ResumableDownload download(address(), false);
    ASSERT_TRUE(download.run().isSuccess());
    EXPECT_EQ(download.attempts(), 2);
    EXPECT_TRUE(readAll(download.path()) == m_expected) << "byte for byte the archive";

    const auto requests = archiveRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0]["headers"].isMember("range"));
    EXPECT_EQ(requests[1]["headers"]["range"].asString(), "bytes=" + std::to_string(cut) + "-");
    EXPECT_FALSE(requests[1]["headers"]["if-range"].asString().empty()) << "the validator goes along";
    EXPECT_EQ(requests[1]["outcome"].asString(), "206");
    download.remove();
    EXPECT_FALSE(wxFileExists(download.path()));
}

TEST_F(ResumableDownloadTest, TransientFaultsAreTriedAgainRefusalsFailAtOnce) {
    struct Case {
        const char* what;
        std::function<void(LocalServices&)> fault;
        bool succeeds;
        std::size_t requests;
    };
    const Case cases[] = {
        {"two server errors", [](LocalServices& s) { s.setNextStatus(ArchivePath, 503, 2); }, true, 3},
        {"a connection closed without an answer", [](LocalServices& s) { s.dropConnection(ArchivePath); },
         true, 2},
        {"a body cut short", [](LocalServices& s) { s.truncateBody(ArchivePath); }, true, 2},
        {"not found", [](LocalServices& s) { s.setNextStatus(ArchivePath, 404, 5); }, false, 1},
        {"forbidden", [](LocalServices& s) { s.setNextStatus(ArchivePath, 403, 5); }, false, 1},
        {"a server that keeps failing", [](LocalServices& s) { s.setNextStatus(ArchivePath, 500, 50); },
         false, static_cast<std::size_t>(RetryPolicy::settings().attempts)},
    };
    for (const Case& c : cases) {
        m_services.reset();
        m_services.clearRequestLog();
        c.fault(m_services);
        ResumableDownload download(address(), false);
        const ErrorCode status = download.run();
        EXPECT_EQ(status.isSuccess(), c.succeeds) << c.what;
        EXPECT_EQ(archiveRequests().size(), c.requests) << c.what;
        if (c.succeeds) {
            EXPECT_TRUE(readAll(download.path()) == m_expected) << c.what;
        } else {
            // Nothing arrived, so nothing could be resumed: no empty partial waits for the next start.
            EXPECT_TRUE(download.path().empty()) << c.what;
        }
        download.remove();
    }
}

TEST_F(ResumableDownloadTest, ACancelledDownloadResumesAndAChangedArchiveStartsOver) {
    {
        ResumableDownload first(address(), false);
        first.setProgress([&first](std::uint64_t done, std::uint64_t) {
            if (done > 0)
                first.cancel();
        });
        m_services.dripBody(ArchivePath, 200000);
        const ErrorCode status = first.run();
        EXPECT_EQ(status.category(), ErrorCategory::Transfer);
        EXPECT_EQ(status.code(), static_cast<std::uint32_t>(CURLE_ABORTED_BY_CALLBACK));
        EXPECT_EQ(first.attempts(), 1) << "a cancel is not tried again";
    }
    {
        ResumableDownload second(address(), false);
        ASSERT_TRUE(second.run().isSuccess());
        EXPECT_TRUE(readAll(second.path()) == m_expected);
    }
    auto requests = archiveRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["headers"]["range"].asString().rfind("bytes=", 0), 0u) << "the rest, not all";
    EXPECT_EQ(requests[1]["outcome"].asString(), "206");

    // A partial whose validator the server no longer knows: the answer is the whole archive.
    {
        auto partial = DownloadFolder::openPartial(std::string(address().utf8_str()));
        ASSERT_TRUE(partial);
        partial->restart();
        std::ofstream(std::string(partial->path().fn_str()), std::ios::binary) << "stale bytes";
        partial->describe(ArchiveSize, "\"an-old-version\"");
    }
    m_services.clearRequestLog();
    ResumableDownload third(address(), false);
    ASSERT_TRUE(third.run().isSuccess());
    EXPECT_TRUE(readAll(third.path()) == m_expected);
    requests = archiveRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["headers"]["if-range"].asString(), "\"an-old-version\"");
    EXPECT_EQ(requests[0]["outcome"].asString(), "200");
}

TEST_F(ResumableDownloadTest, AFinishedArchiveIsCheckedAgainstThePublishedSizeAndChecksum) {
    // The services publish the archive's checksum in the list.
    const Json::Value list = LocalServices::parseJson(
        m_services.get("/production/developer/downloads/lumora/sdks/sdks.json").body);
    std::string published;
    for (const Json::Value& element : list) {
        if (element["linux"].asString() == "lumora-sdk-lin-8.1.1.zip")
            published = element["sha256"].asString();
    }
    ASSERT_EQ(published.size(), 64u);
    std::string other = published;
    other[10] = other[10] == '0' ? '1' : '0';
    std::string upper = published;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    const struct {
        const char* what;
        std::uint64_t size;
        std::string sha256;
        bool matches;
    } cases[] = {
        {"nothing published", 0, "", true},
        {"the size alone", ArchiveSize, "", true},
        {"size and checksum", ArchiveSize, published, true},
        {"a checksum in capitals", 0, FileDigest::normalisedSha256(upper), true},
        {"another size", ArchiveSize - 1, "", false},
        {"another checksum", ArchiveSize, other, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_services.clearRequestLog();
        ResumableDownload download(address(), false);
        download.expect(c.size, c.sha256);
        const ErrorCode status = download.run();
        if (c.matches) {
            EXPECT_TRUE(status.isSuccess());
            EXPECT_TRUE(readAll(download.path()) == m_expected);
            download.remove();
            continue;
        }
        EXPECT_EQ(status, ErrorCode(DownloadMismatch));
        EXPECT_EQ(archiveRequests().size(), 1u) << "a whole archive that differs is not fetched again";
        // Discarded, not kept to be resumed: the next download starts from its first byte.
        EXPECT_TRUE(download.path().empty());
        m_services.clearRequestLog();
        ResumableDownload next(address(), false);
        ASSERT_TRUE(next.run().isSuccess());
        const auto requests = archiveRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_FALSE(requests[0]["headers"].isMember("range"));
        next.remove();
    }
}

TEST(FileDigest, Sha256OfAFileAndTheFormsADigestMayTake) {
    TempDir folder;
    const std::string path = folder.path() + "/abc";
    std::ofstream(path) << "abc";
    EXPECT_EQ(FileDigest::sha256(path), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(FileDigest::sha256(folder.path() + "/missing"), "");
    const std::string digest = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    EXPECT_EQ(FileDigest::normalisedSha256(digest), FileDigest::sha256(path));
    for (const std::string& bad : {std::string(), digest.substr(1), digest + "0", "zz" + digest.substr(2)})
        EXPECT_EQ(FileDigest::normalisedSha256(bad), "") << bad;
}
