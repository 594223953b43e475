// SecretStore against the real Secret Service of the test session (tests/support/sandbox). Every case uses
// service names of its own, so it never meets another test's entries.
#include "storage/SecretStore.h"
#include "support/SecretServiceTest.h"
#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace SdkManager;
using namespace SdkManager::Testing;

namespace {

wxString uniqueService(const char* what) {
    return wxString::Format("Tarvex.Lumora.SdkManager.storeTest.%s.%ld", what, static_cast<long>(getpid()));
}

class SecretStoreTest : public SecretServiceTest {
protected:
    void TearDown() override {
        SecretStore store = SecretStore::GetDefault();
        for (const wxString& service : m_services)
            store.Delete(service);
    }
    wxString service(const char* what) {
        m_services.push_back(uniqueService(what));
        return m_services.back();
    }

private:
    std::vector<wxString> m_services;
};

// What any other client of the Secret Service finds for the service name, without our schema.
struct RawItem {
    bool found = false;
    std::string label, secret, contentType, user, schema;
};

RawItem lookUpRaw(const wxString& service) {
    RawItem raw;
    SecretService* secretService = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
    if (!secretService)
        return raw;
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    const std::string name = service.utf8_string();
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(name.c_str()));
    GList* items = secret_service_search_sync(
        secretService, nullptr, attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS | SECRET_SEARCH_UNLOCK),
        nullptr, nullptr);
    g_hash_table_unref(attributes);
    if (items && !items->next) {
        auto* item = static_cast<SecretItem*>(items->data);
        raw.found = true;
        gchar* label = secret_item_get_label(item);
        raw.label = label;
        g_free(label);
        if (SecretValue* value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            raw.secret.assign(bytes, length);
            raw.contentType = secret_value_get_content_type(value);
            secret_value_unref(value);
        }
        GHashTable* itemAttributes = secret_item_get_attributes(item);
        if (auto* user = static_cast<const char*>(g_hash_table_lookup(itemAttributes, "user")))
            raw.user = user;
        if (auto* schema = static_cast<const char*>(g_hash_table_lookup(itemAttributes, "xdg:schema")))
            raw.schema = schema;
        g_hash_table_unref(itemAttributes);
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(secretService);
    return raw;
}

// What secret-tool, another client of the Secret Service, finds for the service name and an empty account.
std::string secretToolLookup(const wxString& service) {
    const std::string command =
        "secret-tool lookup service '" + service.utf8_string() + "' user '' 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// Writes an item as another program would: under the named schema with the attributes "service" and "user",
// labelled with the service name, as text.
bool storeAs(const char* schemaName, const wxString& service, const std::string& user,
             const std::string& secret) {
    const SecretSchema itemSchema = {schemaName,
                                     SECRET_SCHEMA_NONE,
                                     {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                     0,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
    const std::string name = service.utf8_string();
    return secret_password_store_sync(&itemSchema, SECRET_COLLECTION_DEFAULT, name.c_str(), secret.c_str(),
                                      nullptr, nullptr, "service", name.c_str(), "user", user.c_str(),
                                      nullptr);
}

const char* const ToolkitSchema = "org.freedesktop.Secret.Generic";
const char* const EarlierBuildsSchema = "com.tarvex.lumora.SdkManager.Secret";

} // namespace

TEST_F(SecretStoreTest, SavedSecretLoadsBackWithItsAccount) {
    SecretStore store = SecretStore::GetDefault();
    struct Case {
        const char* what;
        wxString user;
        wxString secret;
    };
    const Case cases[] = {
        {"plain", "", "eyJhbGciOiJSUzI1NiJ9.payload.signature"},
        {"unicode", "", wxString::FromUTF8("pässwörd ✓ 秘密")},
        {"account", "developer@example.com", "with an account"},
        {"long", "", wxString('x', 8192)},
    };
    for (const Case& c : cases) {
        const wxString name = service(c.what);
        ASSERT_TRUE(store.Save(name, c.user, c.secret)) << c.what;
        wxString user = "before", secret;
        ASSERT_TRUE(store.Load(name, user, secret)) << c.what;
        EXPECT_EQ(secret, c.secret) << c.what;
        EXPECT_EQ(user, c.user) << c.what;
    }
}

TEST_F(SecretStoreTest, EntriesAreUtf8TextUnderTheToolkitSchema) {
    const wxString name = service("layout");
    ASSERT_TRUE(SecretStore::GetDefault().Save(name, "", wxString::FromUTF8("tökén")));
    const RawItem raw = lookUpRaw(name);
    ASSERT_TRUE(raw.found);
    EXPECT_EQ(raw.secret, "tökén");
    EXPECT_EQ(raw.contentType, "text/plain");
    EXPECT_EQ(raw.user, "");
    EXPECT_EQ(raw.schema, ToolkitSchema);
    EXPECT_EQ(raw.label, name.utf8_string());
    EXPECT_EQ(secretToolLookup(name), "tökén");
}

// An entry the toolkit's own store (or any program using its schema) wrote is the program's entry.
TEST_F(SecretStoreTest, EntryWrittenUnderTheToolkitSchemaIsFound) {
    SecretStore store = SecretStore::GetDefault();
    const wxString name = service("toolkit");
    ASSERT_TRUE(storeAs(ToolkitSchema, name, "", "written elsewhere"));
    wxString user = "before", secret;
    ASSERT_TRUE(store.Load(name, user, secret));
    EXPECT_EQ(secret, "written elsewhere");
    EXPECT_EQ(user, "");
    EXPECT_TRUE(store.Delete(name));
    EXPECT_FALSE(lookUpRaw(name).found);
}

// Entries of earlier builds are read once, written again under the toolkit's schema and removed.
TEST_F(SecretStoreTest, EntryOfAnEarlierBuildMovesToTheToolkitSchema) {
    SecretStore store = SecretStore::GetDefault();
    const wxString name = service("earlier");
    ASSERT_TRUE(storeAs(EarlierBuildsSchema, name, "", "from 1.0.15"));
    ASSERT_EQ(lookUpRaw(name).schema, EarlierBuildsSchema);

    wxString user = "before", secret;
    ASSERT_TRUE(store.Load(name, user, secret));
    EXPECT_EQ(secret, "from 1.0.15");
    EXPECT_EQ(user, "");
    // Exactly one item is left (lookUpRaw accepts no duplicates), as the toolkit would have written it.
    const RawItem raw = lookUpRaw(name);
    ASSERT_TRUE(raw.found);
    EXPECT_EQ(raw.schema, ToolkitSchema);
    EXPECT_EQ(raw.label, name.utf8_string());
    EXPECT_EQ(raw.contentType, "text/plain");
    EXPECT_EQ(raw.secret, "from 1.0.15");

    // Later loads read the moved entry.
    secret.clear();
    ASSERT_TRUE(store.Load(name, user, secret));
    EXPECT_EQ(secret, "from 1.0.15");
}

// A log-out removes an entry of an earlier build even before anything loaded it, so it cannot come back.
TEST_F(SecretStoreTest, DeleteRemovesAnEntryOfAnEarlierBuild) {
    SecretStore store = SecretStore::GetDefault();
    const wxString name = service("earlier-deleted");
    ASSERT_TRUE(storeAs(EarlierBuildsSchema, name, "", "from 1.0.15"));
    EXPECT_TRUE(store.Delete(name));
    EXPECT_FALSE(lookUpRaw(name).found);
    wxString user, secret;
    EXPECT_FALSE(store.Load(name, user, secret));
}

TEST_F(SecretStoreTest, SavingAgainReplacesTheSecret) {
    SecretStore store = SecretStore::GetDefault();
    const wxString name = service("replace");
    ASSERT_TRUE(store.Save(name, "", "first"));
    ASSERT_TRUE(store.Save(name, "", "second"));
    wxString user, secret;
    ASSERT_TRUE(store.Load(name, user, secret));
    EXPECT_EQ(secret, "second");
    EXPECT_TRUE(lookUpRaw(name).found); // exactly one item (lookUpRaw accepts no duplicates)
}

TEST_F(SecretStoreTest, DeleteRemovesOnlyThatService) {
    SecretStore store = SecretStore::GetDefault();
    const wxString gone = service("gone");
    const wxString kept = service("kept");
    ASSERT_TRUE(store.Save(gone, "", "a"));
    ASSERT_TRUE(store.Save(kept, "", "b"));

    EXPECT_TRUE(store.Delete(gone));
    wxString user, secret;
    EXPECT_FALSE(store.Load(gone, user, secret));
    EXPECT_FALSE(store.Delete(gone)); // nothing left to delete
    EXPECT_TRUE(store.Load(kept, user, secret));
    EXPECT_EQ(secret, "b");
}

TEST_F(SecretStoreTest, MissingEntryLoadsNothing) {
    wxString user = "unchanged", secret = "unchanged";
    EXPECT_FALSE(SecretStore::GetDefault().Load(service("never-saved"), user, secret));
    // A caller may keep what it had: nothing found writes nothing into the arguments.
    EXPECT_EQ(user, "unchanged");
    EXPECT_EQ(secret, "unchanged");
}

// Exits with 0 when the store is unusable and every operation does nothing.
void exitWithTheStoreUnreachable() {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    SecretStore store = SecretStore::GetDefault();
    const wxString name = "Tarvex.Lumora.SdkManager.storeTest.none";
    wxString user = "unchanged";
    wxString secret = "unchanged";
    const bool anything = store.IsOk() || store.Save(name, "", "x") || store.Load(name, user, secret) ||
                          store.Delete(name) || user != "unchanged" || secret != "unchanged";
    std::exit(anything ? 1 : 0);
}

TEST(SecretStoreWithoutService, IsNotUsableAndDoesNothing) {
    // In a fresh process: the session bus connection, once made, would outlive a change of address.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithTheStoreUnreachable(), ::testing::ExitedWithCode(0), "");
}
