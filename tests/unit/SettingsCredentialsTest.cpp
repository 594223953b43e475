// ctest-resource-lock: keyring
// The credentials of PersistedSettings in the real Secret Service of the test session. The entry names are
// fixed, so these cases never run alongside other cases that use them (the marker line above).
#include "storage/PersistedSettings.h"
#include "storage/SecretStore.h"
#include "support/SecretServiceTest.h"
#include "support/TempDir.h"
#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

#include <string>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

struct Environment {
    int location;
    // The production prefix ends in a dot, while the other two run straight into the credential's
    // name.
    const char* prefix; // of the service names
};
// The cases pick entries by index: 0 is Production, 1 is Stage, 2 is Test. Keep this order.
const Environment Environments[] = {
    {LocationProduction, "Tarvex.Lumora.SdkManager."},
    {LocationStage, "Tarvex.Lumora.SdkManager.stage"},
    {LocationTest, "Tarvex.Lumora.SdkManager.test"},
};

// The service name of a credential: "accessToken" in Production, "stageAccessToken" in Stage.
wxString serviceName(const Environment& environment, const char* credential) {
    wxString name(credential);
    if (environment.location != LocationProduction)
        name[0] = wxToupper(name[0]);
    return environment.prefix + name;
}

// These must be the same four that setAll writes, because the clean-up and the checks of the
// keyring walk this list.
const char* const Credentials[] = {"accessToken", "refreshToken", "customerId", "userName"};

// The text differs for each credential and environment, for instance
// "accessToken-1862049375-värde" in Test, so a value that lands under the wrong entry shows up.
// The "ä" checks that text outside ASCII survives the keyring.
wxString valueOf(const Environment& environment, const char* credential) {
    return wxString::Format("%s-%d-%s", credential, environment.location, wxString::FromUTF8("värde"));
}

// Asks the keyring directly instead of going through the settings. The marker tells a missing
// entry from one stored as empty text, which EmptyValuesAreStoredAsEmpty depends on.
wxString stored(const wxString& service) {
    wxString user, secret;
    return SecretStore::GetDefault().Load(service, user, secret) ? secret : wxString("<absent>");
}

// The argument only shapes the values. Where they are stored depends on the environment the
// settings currently have, so callers must select the same one first.
void setAll(PersistedSettings& s, const Environment& environment) {
    s.setAccessToken(valueOf(environment, "accessToken"));
    s.setRefreshToken(valueOf(environment, "refreshToken"));
    s.setCustomerId(valueOf(environment, "customerId"));
    s.setUserNameSecret(valueOf(environment, "userName"));
}

class SettingsCredentials : public SecretServiceTest {
protected:
    void SetUp() override {
        SecretServiceTest::SetUp();
        if (unavailable())
            return;
        isolateHome();
        // The names are fixed, so a run that was cut short may have left entries behind. They must
        // be gone before a case starts.
        removeAll();
    }
    void TearDown() override { removeAll(); }

    static void removeAll() {
        SecretStore store = SecretStore::GetDefault();
        for (const Environment& environment : Environments)
            for (const char* credential : Credentials)
                store.Delete(serviceName(environment, credential));
    }
};

} // namespace

TEST_F(SettingsCredentials, EachEnvironmentHasItsOwnEntries) {
    PersistedSettings& s = PersistedSettings::instance();
    // All three sets are written before the first check, so an environment that overwrites
    // another's entries is noticed.
    for (const Environment& environment : Environments) {
        s.setServerEnvironment(environment.location);
        setAll(s, environment);
    }
    for (const Environment& environment : Environments) {
        for (const char* credential : Credentials)
            EXPECT_EQ(stored(serviceName(environment, credential)), valueOf(environment, credential));
    }
    // One name spelled out in full, as the loop above takes its names from the helper.
    EXPECT_EQ(serviceName(Environments[1], "accessToken"), "Tarvex.Lumora.SdkManager.stageAccessToken");

    // The environment is read on every call: switching it switches what every getter returns.
    for (const Environment& environment : Environments) {
        s.setServerEnvironment(environment.location);
        EXPECT_EQ(s.getAccessToken(), valueOf(environment, "accessToken"));
        EXPECT_EQ(s.getRefreshToken(), valueOf(environment, "refreshToken"));
        EXPECT_EQ(s.getCustomerId(), valueOf(environment, "customerId"));
        EXPECT_EQ(s.getUserNameSecret(), valueOf(environment, "userName"));
    }
    // Any other stored value means Production.
    s.setServerEnvironment(5);
    EXPECT_EQ(s.getAccessToken(), valueOf(Environments[0], "accessToken"));
}

TEST_F(SettingsCredentials, SecretsNeverReachTheConfigurationFile) {
    PersistedSettings& s = PersistedSettings::instance();
    // No environment is selected here: in an empty HOME the settings start in Production, which is
    // Environments[0].
    setAll(s, Environments[0]);
    const std::string text = readFile(PersistedSettings::configFilePath().GetFullPath().utf8_string());
    // This part occurs in the values of both the access and the refresh token. The dash makes it
    // match a value and not merely a key name.
    EXPECT_EQ(text.find("Token-"), std::string::npos) << text;
    EXPECT_EQ(text.find("customerId-"), std::string::npos) << text;
    EXPECT_EQ(text.find("userName-"), std::string::npos) << text;
    wxString access, refresh;
    s.getLegacyTokens(access, refresh);
    EXPECT_EQ(access, "");
    EXPECT_EQ(refresh, "");
}

TEST_F(SettingsCredentials, ClearCredentialsRemovesOnlyTheCurrentEnvironment) {
    PersistedSettings& s = PersistedSettings::instance();
    for (const Environment& environment : Environments) {
        s.setServerEnvironment(environment.location);
        setAll(s, environment);
    }
    // The loop above ends in Test, so Stage has to be selected again. The entries before and after
    // it in the table must then survive.
    s.setServerEnvironment(LocationStage);
    s.setAgreementHash("0123456789ABCDEF0123456789ABCDEF");
    s.setDeviceUpdatePolicy(1);

    s.clearCredentials();
    EXPECT_EQ(s.getAccessToken(), "");
    EXPECT_EQ(s.getRefreshToken(), "");
    EXPECT_EQ(s.getCustomerId(), "");
    EXPECT_EQ(s.getUserNameSecret(), "");
    for (const Environment& environment : {Environments[0], Environments[2]}) {
        for (const char* credential : Credentials)
            EXPECT_EQ(stored(serviceName(environment, credential)), valueOf(environment, credential));
    }
    // The agreement hash goes with the credentials, while the update policy and the selected
    // environment stay.
    EXPECT_EQ(s.getAgreementHash(), "");
    EXPECT_EQ(s.getDeviceUpdatePolicy(), 1);
    EXPECT_EQ(s.getServerEnvironment(), LocationStage);
}

TEST_F(SettingsCredentials, EmptyValuesAreStoredAsEmpty) {
    // The settings window stores all four as empty text after a server change without credentials.
    PersistedSettings& s = PersistedSettings::instance();
    setAll(s, Environments[0]);
    // Overwrites a token that is already there: the entry must remain with empty text, not keep
    // the old value or disappear.
    s.setAccessToken("");
    EXPECT_EQ(stored("Tarvex.Lumora.SdkManager.accessToken"), "");
    EXPECT_EQ(s.getAccessToken(), "");
    EXPECT_EQ(s.getRefreshToken(), valueOf(Environments[0], "refreshToken"));
}
