// ctest-resource-lock: keyring
// The start of the real App as far as the sign-in goes: tokens an older build left in the settings file move
// to the keyring on a worker while the main window already shows, and the first window follows what the move
// left on record.
#include "app/App.h"
#include "core/Md5.h"
#include "gui/support/GuiTest.h"
#include "services/AgreementManager.h"
#include "storage/CredentialStore.h"
#include "storage/PersistedSettings.h"
#include "support/LocalServices.h"
#include "support/TempDir.h"
#include "ui/MainWindow.h"
#include "ui/Wizard.h"

#include <gtest/gtest.h>

#include <wx/toplevel.h>

#include <string>

using namespace SdkManager;
using namespace SdkManager::Testing;
using namespace std::chrono_literals;

wxApp* createGuiTestApp() {
    return new App;
}

namespace {

App& app() {
    return *static_cast<App*>(wxTheApp);
}

const char* const kRenewalPath = "/production/auth/oauth/refresh_token/token";

class AppStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_home = isolateHome();
        CredentialStore::clear();
        PersistedSettings& settings = PersistedSettings::instance();
        // A user who went through the first run of the older build: no question waits for a click.
        const std::string page =
            m_services.get("/production/developer/downloads/lumora/sdks/agreement.html").body;
        const std::string updated = AgreementManager::updatedText(page);
        settings.setAgreementHash(md5Hex(updated.data(), updated.size()));
        settings.setWizardRun();
        settings.setSdkUpdatePolicy(2);
        settings.setDeviceUpdatePolicy(2);
    }
    void TearDown() override {
        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        waitFor([] { return wxTopLevelWindows.empty(); }, 10s);
        CredentialStore::clear();
    }

    // Adds an older build's entries to the settings file the program reads at its start.
    void writeLegacy(const std::string& entries) {
        const std::string path = m_home + "/.Tarvex/Lumora/sdkmanager-config.ini";
        writeFile(path, readFile(path) + entries);
    }
    std::string configText() const { return readFile(m_home + "/.Tarvex/Lumora/sdkmanager-config.ini"); }

    static Wizard* shownWizard() {
        for (wxWindow* window : wxTopLevelWindows) {
            if (auto* wizard = dynamic_cast<Wizard*>(window); wizard && !wizard->IsBeingDeleted())
                return wizard;
        }
        return nullptr;
    }
    int requestsTo(const std::string& path) const {
        int count = 0;
        for (const Json::Value& entry : m_services.requestLog())
            count += entry["path"].asString() == path;
        return count;
    }

    std::string m_home;
    LocalServices m_services;
};

} // namespace

TEST_F(AppStartTest, LegacyTokensMoveOnAWorkerBehindTheMainWindow) {
    const LocalServices::Tokens old = m_services.signIn("production");
    writeLegacy("Tarvex.Lumora.SdkManager.accessToken=" + old.accessToken +
                "\nTarvex.Lumora.SdkManager.refreshToken=" + old.refreshToken +
                "\nTarvex.Lumora.SdkManager.userName=Old Name\n");
    m_services.setLatency(3000, kRenewalPath);

    ASSERT_TRUE(app().CallOnInit());
    // The renewal is still on its way: the window shows meanwhile.
    ASSERT_TRUE(waitFor([] { return app().mainWindow() != nullptr; }));
    EXPECT_TRUE(CredentialStore::load(CredentialStore::RefreshToken).empty());
    EXPECT_EQ(shownWizard(), nullptr);

    ASSERT_TRUE(waitFor([] { return !CredentialStore::load(CredentialStore::RefreshToken).empty(); }, 30s));
    EXPECT_EQ(CredentialStore::load(CredentialStore::CustomerId).ToStdString(), old.customerId);
    // The moved sign-in is the one on record: the consent is asked for it, and the lists start.
    ASSERT_TRUE(waitFor(
        [this] { return requestsTo("/production/developer/downloads/lumora/sdks/sdks.json") > 0; }, 30s))
        << "the SDK list was never asked for";
    EXPECT_EQ(requestsTo("/production/consent/consentBusinessServices/consents/" + old.customerId +
                         "-GLOBAL_PRIVACY_POLICY"),
              1);
    EXPECT_NE(app().mainWindow(), nullptr);
    EXPECT_EQ(shownWizard(), nullptr);
    ASSERT_TRUE(waitFor([this] {
        return configText().find("Tarvex.Lumora.SdkManager") == std::string::npos;
    })) << configText();
}

TEST_F(AppStartTest, ALegacyTokenTheServiceRefusesEndsInTheWizard) {
    writeLegacy("Tarvex.Lumora.SdkManager.refreshToken=no-longer-valid\n");
    // Slow enough a refusal for the window to be seen before it comes.
    m_services.setLatency(1000, kRenewalPath);
    ASSERT_TRUE(app().CallOnInit());
    EXPECT_TRUE(waitFor([] { return app().mainWindow() != nullptr; }))
        << "the main window shows while the token is tried";
    ASSERT_TRUE(waitFor([] { return shownWizard() != nullptr; }, 30s));
    EXPECT_TRUE(waitFor([] { return app().mainWindow() == nullptr; }));
    EXPECT_TRUE(CredentialStore::load(CredentialStore::AccessToken).empty());
    EXPECT_EQ(configText().find("no-longer-valid"), std::string::npos) << configText();
}

TEST_F(AppStartTest, WithNothingOnRecordTheWizardOpensAtOnceAndAnOldUserNameLeaves) {
    writeLegacy("Tarvex.Lumora.SdkManager.userName=Old Name\n");
    ASSERT_TRUE(app().CallOnInit());
    ASSERT_TRUE(waitFor([] { return shownWizard() != nullptr; }));
    EXPECT_EQ(app().mainWindow(), nullptr);
    ASSERT_TRUE(waitFor([this] { return configText().find("Old Name") == std::string::npos; }))
        << configText();
    pumpEvents(200ms);
    for (const Json::Value& entry : m_services.requestLog())
        EXPECT_EQ(entry["path"].asString().find("/consent/"), std::string::npos) << entry["path"].asString();
}
