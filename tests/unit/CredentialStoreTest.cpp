// ctest-resource-lock: keyring
// The credentials of CredentialStore in the real Secret Service of the test session. The entry names are
// fixed, so these cases never run alongside other cases that use them (the marker line above).
#include "storage/CredentialStore.h"
#include "storage/PersistedSettings.h"
#include "storage/SecretStore.h"
#include "support/CredentialEntriesTest.h"
#include "support/TempDir.h"
#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

#include <string>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

// One server environment as the tests expect it: the setting that selects it and how its entry
// names begin.
struct Environment {
    int location;
    const char* prefix; // of the service names
};
// The tests pick rows by index, so the order matters: 0 is Production, 1 Stage, 2 Test. Only the
// Production prefix ends in a dot; the others run straight into the capitalised credential name.
const Environment Environments[] = {
    {LocationProduction, "Tarvex.Lumora.SdkManager."},
    {LocationStage, "Tarvex.Lumora.SdkManager.stage"},
    {LocationTest, "Tarvex.Lumora.SdkManager.test"},
};

// The service name of a credential: "accessToken" in Production, "stageAccessToken" in Stage.
wxString serviceName(const Environment& environment, const char* credential) {
    // Built here without CredentialStore::serviceName, so a change of the entry names fails the
    // tests. Entries already stored under the old names would no longer be found.
    wxString name(credential);
    if (environment.location != LocationProduction)
        name[0] = wxToupper(name[0]);
    return environment.prefix + name;
}

// The same spellings go into the entry names and, through valueOf, into the stored values; setAll
// has to use them unchanged.
const char* const Credentials[] = {"accessToken", "refreshToken", "customerId", "userName"};

// Each value names its credential and environment, so a mix-up between two entries shows in the
// comparison. The "ä" checks that text outside ASCII survives the way into the store and back.
wxString valueOf(const Environment& environment, const char* credential) {
    return wxString::Format("%s-%d-%s", credential, environment.location, wxString::FromUTF8("värde"));
}

// Reads the secret store directly, past CredentialStore. The marker "<absent>" keeps a missing
// entry apart from an empty one, which CredentialStore::load returns alike as empty text.
wxString stored(const wxString& service) {
    wxString user, secret;
    return SecretStore::GetDefault().Load(service, user, secret) ? secret : wxString("<absent>");
}

// The argument only chooses the values; save writes to the environment set in PersistedSettings.
// Callers switch that first, or rely on Production being set when the case starts.
void setAll(const Environment& environment) {
    CredentialStore::save(CredentialStore::AccessToken, valueOf(environment, "accessToken"));
    CredentialStore::save(CredentialStore::RefreshToken, valueOf(environment, "refreshToken"));
    CredentialStore::save(CredentialStore::CustomerId, valueOf(environment, "customerId"));
    CredentialStore::save(CredentialStore::UserName, valueOf(environment, "userName"));
}

// Every environment's entries are removed before and after each case.
using CredentialStoreEntries = CredentialEntriesTest;

} // namespace

TEST_F(CredentialStoreEntries, EachEnvironmentHasItsOwnEntries) {
    PersistedSettings& s = PersistedSettings::instance();
    // All environments are written before the first is read, so one that overwrote another's entry
    // would be noticed.
    for (const Environment& environment : Environments) {
        s.setServerEnvironment(environment.location);
        setAll(environment);
    }
    for (const Environment& environment : Environments) {
        for (const char* credential : Credentials)
            EXPECT_EQ(stored(serviceName(environment, credential)), valueOf(environment, credential));
    }
    // Whole names written out, so that a mistake in the table or in the helper above cannot hide
    // behind itself.
    EXPECT_EQ(serviceName(Environments[1], "accessToken"), "Tarvex.Lumora.SdkManager.stageAccessToken");
    EXPECT_EQ(CredentialStore::serviceName(CredentialStore::CustomerId, LocationTest),
              "Tarvex.Lumora.SdkManager.testCustomerId");

    // The environment is read on every call: switching it switches what every load returns.
    for (const Environment& environment : Environments) {
        s.setServerEnvironment(environment.location);
        EXPECT_EQ(CredentialStore::load(CredentialStore::AccessToken), valueOf(environment, "accessToken"));
        EXPECT_EQ(CredentialStore::load(CredentialStore::RefreshToken), valueOf(environment, "refreshToken"));
        EXPECT_EQ(CredentialStore::load(CredentialStore::CustomerId), valueOf(environment, "customerId"));
        EXPECT_EQ(CredentialStore::load(CredentialStore::UserName), valueOf(environment, "userName"));
    }
    // Any other stored value means Production.
    s.setServerEnvironment(5);
    EXPECT_EQ(CredentialStore::load(CredentialStore::AccessToken), valueOf(Environments[0], "accessToken"));
}

TEST_F(CredentialStoreEntries, SecretsNeverReachTheConfigurationFile) {
    PersistedSettings& s = PersistedSettings::instance();
    setAll(Environments[0]);
    const std::string text = readFile(PersistedSettings::configFilePath().GetFullPath().utf8_string());
    // "Token-" matches the values of both tokens, as valueOf puts a hyphen after the name. The
    // searched pieces are plain ASCII, so the file's way of encoding "ä" cannot hide a match.
    EXPECT_EQ(text.find("Token-"), std::string::npos) << text;
    EXPECT_EQ(text.find("customerId-"), std::string::npos) << text;
    EXPECT_EQ(text.find("userName-"), std::string::npos) << text;
    wxString access, refresh;
    // The settings' own reader for tokens must find nothing either.
    s.getLegacyTokens(access, refresh);
    EXPECT_EQ(access, "");
    EXPECT_EQ(refresh, "");
}

TEST_F(CredentialStoreEntries, LogOutRemovesOnlyTheCurrentEnvironment) {
    PersistedSettings& s = PersistedSettings::instance();
    for (const Environment& environment : Environments) {
        s.setServerEnvironment(environment.location);
        setAll(environment);
    }
    // Both clearing calls below act with Stage as the current environment, between two others that
    // must survive.
    s.setServerEnvironment(LocationStage);
    s.setAgreementHash("0123456789ABCDEF0123456789ABCDEF");
    s.setDeviceUpdatePolicy(1);

    // What a log-out does to the two stores.
    s.clearSignInEntries();
    CredentialStore::clear();
    EXPECT_EQ(CredentialStore::load(CredentialStore::AccessToken), "");
    EXPECT_EQ(CredentialStore::load(CredentialStore::RefreshToken), "");
    EXPECT_EQ(CredentialStore::load(CredentialStore::CustomerId), "");
    EXPECT_EQ(CredentialStore::load(CredentialStore::UserName), "");
    // Looked up by full service name, which needs no switch of environment and so leaves the
    // setting untouched for the last check.
    for (const Environment& environment : {Environments[0], Environments[2]}) {
        for (const char* credential : Credentials)
            EXPECT_EQ(stored(serviceName(environment, credential)), valueOf(environment, credential));
    }
    // The agreement hash goes with the sign-in, so the next agreement check asks again; the update
    // policy and the environment are not part of the sign-in and stay.
    EXPECT_EQ(s.getAgreementHash(), "");
    EXPECT_EQ(s.getDeviceUpdatePolicy(), 1);
    EXPECT_EQ(s.getServerEnvironment(), LocationStage);
}

TEST_F(CredentialStoreEntries, EmptyValuesAreStoredAsEmpty) {
    // The settings window stores all four as empty text after a server change without credentials.
    setAll(Environments[0]);
    CredentialStore::save(CredentialStore::AccessToken, "");
    // Checked in the store itself: load alone could not tell an entry saved as empty from a
    // removed one.
    EXPECT_EQ(stored("Tarvex.Lumora.SdkManager.accessToken"), "");
    EXPECT_EQ(CredentialStore::load(CredentialStore::AccessToken), "");
    EXPECT_EQ(CredentialStore::load(CredentialStore::RefreshToken), valueOf(Environments[0], "refreshToken"));
}
