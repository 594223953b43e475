// ctest-resource-lock: keyring
// What Credentials, the one door to the credentials, reads from and writes to the secret store: saves that
// never blank an entry, a log-out that removes only the current environment, the stored user name as the
// fallback of the one in memory, and a memory-only sign-in that leaves the store alone.
#include "services/Credentials.h"
#include "storage/CredentialStore.h"
#include "storage/PersistedSettings.h"
#include "support/CredentialEntriesTest.h"
#include "support/TempDir.h"
#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

// Fills the store directly through CredentialStore, behind the back of Credentials, so that a test
// can tell by the suffix whether a value came from the store or from memory.
class CredentialsTest : public CredentialEntriesTest {
protected:
    // Writes to the environment set at the time of the call, so a test switches first and stores
    // afterwards.
    static void storeAll(const wxString& suffix) {
        CredentialStore::save(CredentialStore::AccessToken, "access" + suffix);
        CredentialStore::save(CredentialStore::RefreshToken, "refresh" + suffix);
        CredentialStore::save(CredentialStore::CustomerId, "customer" + suffix);
        CredentialStore::save(CredentialStore::UserName, "name" + suffix);
    }
};

} // namespace

TEST_F(CredentialsTest, SaveWritesWhatMemoryHoldsAndNeverBlanksAnEntry) {
    storeAll("-stored");
    // Empties the memory, so save below has only what setTokens provides.
    Credentials::forget();
    // A renewal answer without a customer id, and no profile read in this process.
    Credentials::setTokens("access-new", "refresh-new", "");
    // The customer id and the user name are empty in memory, so save skips both and
    // "customer-stored" and "name-stored" remain. CredentialStore::save itself would have written
    // the empty text.
    Credentials::save();
    EXPECT_EQ(CredentialStore::load(CredentialStore::AccessToken), "access-new");
    EXPECT_EQ(CredentialStore::load(CredentialStore::RefreshToken), "refresh-new");
    EXPECT_EQ(CredentialStore::load(CredentialStore::CustomerId), "customer-stored");
    EXPECT_EQ(CredentialStore::load(CredentialStore::UserName), "name-stored");
    EXPECT_EQ(Credentials::stored(CredentialStore::CustomerId), "customer-stored");
}

TEST_F(CredentialsTest, TheUserNameInMemoryComesFirstThenTheStoredOne) {
    storeAll("-stored");
    Credentials::forget();
    // Nothing is in memory after forget, so the name comes from the store.
    EXPECT_EQ(Credentials::userName(), "name-stored");
    Credentials::setUserName("name-fresh");
    EXPECT_EQ(Credentials::userName(), "name-fresh");
    EXPECT_EQ(CredentialStore::load(CredentialStore::UserName), "name-stored") << "reading writes nothing";
}

TEST_F(CredentialsTest, EraseForgetsAndRemovesOnlyTheCurrentEnvironment) {
    PersistedSettings& settings = PersistedSettings::instance();
    settings.setServerEnvironment(LocationStage);
    storeAll("-stage");
    settings.setServerEnvironment(LocationProduction);
    storeAll("-production");
    // Read before the erase, so that a token kept in memory by this call would show up afterwards.
    EXPECT_EQ(Credentials::accessToken(), "access-production");

    Credentials::erase();
    EXPECT_EQ(Credentials::accessToken(), "") << "nothing stays in memory or in the store";
    for (CredentialStore::Credential credential : CredentialStore::All)
        EXPECT_EQ(Credentials::stored(credential), "") << credential;
    // Back to Stage to show that its entries outlived the erase. The user name also follows the
    // switch, since the erase left none in memory to come first.
    settings.setServerEnvironment(LocationStage);
    EXPECT_EQ(Credentials::stored(CredentialStore::RefreshToken), "refresh-stage");
    EXPECT_EQ(Credentials::userName(), "name-stage");
}

TEST_F(CredentialsTest, AMemoryOnlySignInNeitherReadsNorWritesTheStore) {
    storeAll("-stored");
    // From here on even Credentials::stored returns empty text, although all four entries exist.
    Credentials::keepInMemoryOnly();
    Credentials::forget();
    EXPECT_EQ(Credentials::accessToken(), "");
    EXPECT_EQ(Credentials::refreshToken(), "");
    EXPECT_EQ(Credentials::userName(), "");
    for (CredentialStore::Credential credential : CredentialStore::All)
        EXPECT_EQ(Credentials::stored(credential), "") << credential;

    // A full set of values, so that a save reaching the store would change all four entries.
    Credentials::setTokens("access-ci", "refresh-ci", "customer-ci");
    Credentials::setUserName("name-ci");
    Credentials::save();
    // This and the erase could remove entries, so they too must leave the store alone in this
    // mode.
    Credentials::dropIncompleteStored();
    Credentials::erase();
    // Read through CredentialStore, which the memory-only mode does not affect; Credentials would
    // return empty text here whatever the store holds.
    EXPECT_EQ(CredentialStore::load(CredentialStore::AccessToken), "access-stored");
    EXPECT_EQ(CredentialStore::load(CredentialStore::RefreshToken), "refresh-stored");
    EXPECT_EQ(CredentialStore::load(CredentialStore::CustomerId), "customer-stored");
    EXPECT_EQ(CredentialStore::load(CredentialStore::UserName), "name-stored");
}
