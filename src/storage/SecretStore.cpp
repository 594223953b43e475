#include "storage/SecretStore.h"

#include <wx/log.h>

#include <libsecret/secret.h>

#include <cstring>

namespace SdkManager {

namespace {

const char* const ServiceAttribute = "service";
const char* const UserAttribute = "user";

// Entries are a service name and an empty user; only the schema's name differs between the two below.
SecretSchema schemaNamed(const char* name) {
    return SecretSchema{
        name,
        SECRET_SCHEMA_NONE,
        {
            {ServiceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
            {UserAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
}

// The toolkit's own schema, so entries are the ones its secret store reads and writes.
const SecretSchema* schema() {
    static const SecretSchema s_schema = schemaNamed("org.freedesktop.Secret.Generic");
    return &s_schema;
}

// The schema earlier builds of the program used, read only to move their entries.
const SecretSchema* legacySchema() {
    static const SecretSchema s_schema = schemaNamed("com.tarvex.lumora.SdkManager.Secret");
    return &s_schema;
}

// Owns a GError; logs it (never a secret: the keyring's reason and the service name only).
class ErrorHolder {
public:
    ~ErrorHolder() {
        if (m_error)
            g_error_free(m_error);
    }
    GError** out() { return &m_error; }
    bool failed() const { return m_error != nullptr; }
    void log(const char* what, const wxString& service) const {
        if (m_error)
            wxLogError("%s the secret \"%s\" failed: %s", what, service,
                       wxString::FromUTF8(m_error->message));
    }

private:
    GError* m_error = nullptr;
};

} // namespace

SecretStore SecretStore::GetDefault() {
    // Opening a session proves that a Secret Service answers on the bus, not merely that a bus exists.
    ErrorHolder error;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out());
    if (!service)
        return SecretStore(false);
    g_object_unref(service);
    return SecretStore(true);
}

bool SecretStore::Save(const wxString& service, const wxString& user, const wxString& secret) {
    if (!m_ok)
        return false;
    const wxScopedCharBuffer serviceUtf8 = service.utf8_str();
    const wxScopedCharBuffer userUtf8 = user.utf8_str();
    wxScopedCharBuffer secretUtf8 = secret.utf8_str();
    ErrorHolder error;
    // secret_password_store_sync keeps the text as content type "text/plain" and replaces an item with
    // the same attributes.
    const gboolean saved = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, serviceUtf8.data(), secretUtf8.data(), nullptr, error.out(),
        ServiceAttribute, serviceUtf8.data(), UserAttribute, userUtf8.data(), nullptr);
    // Wipe the copy we made; the wxString itself is the caller's.
    if (secretUtf8.length() > 0)
        memset(secretUtf8.data(), 0, secretUtf8.length());
    error.log("Saving", service);
    return saved && !error.failed();
}

namespace {

// The first item of the schema saved for the service; false when there is none.
bool loadFrom(const SecretSchema* itemSchema, const wxString& service, wxString& user, wxString& secret) {
    ErrorHolder error;
    SecretService* secretService = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out());
    if (!secretService) {
        error.log("Loading", service);
        return false;
    }
    const wxScopedCharBuffer serviceUtf8 = service.utf8_str();
    GHashTable* attributes =
        secret_attributes_build(itemSchema, ServiceAttribute, serviceUtf8.data(), nullptr);
    GList* items = secret_service_search_sync(
        secretService, itemSchema, attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_LOAD_SECRETS | SECRET_SEARCH_UNLOCK), nullptr,
        error.out());
    g_hash_table_unref(attributes);

    bool found = false;
    if (items) {
        SecretItem* item = static_cast<SecretItem*>(items->data);
        SecretValue* value = secret_item_get_secret(item);
        if (value) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            secret = wxString::FromUTF8(bytes, length);
            secret_value_unref(value);

            GHashTable* itemAttributes = secret_item_get_attributes(item);
            const auto* userValue =
                static_cast<const gchar*>(g_hash_table_lookup(itemAttributes, UserAttribute));
            user = userValue ? wxString::FromUTF8(userValue) : wxString();
            g_hash_table_unref(itemAttributes);
            found = true;
        }
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(secretService);
    error.log("Loading", service);
    return found;
}

bool clearFrom(const SecretSchema* itemSchema, const wxString& service) {
    const wxScopedCharBuffer serviceUtf8 = service.utf8_str();
    ErrorHolder error;
    const gboolean removed = secret_password_clear_sync(itemSchema, nullptr, error.out(), ServiceAttribute,
                                                        serviceUtf8.data(), nullptr);
    error.log("Deleting", service);
    return removed && !error.failed();
}

} // namespace

bool SecretStore::Load(const wxString& service, wxString& user, wxString& secret) {
    if (!m_ok)
        return false;
    if (loadFrom(schema(), service, user, secret))
        return true;
    if (!loadFrom(legacySchema(), service, user, secret))
        return false;
    // The old item goes only once the new one is written: a failed save keeps the entry where it was.
    if (Save(service, user, secret))
        clearFrom(legacySchema(), service);
    return true;
}

bool SecretStore::Delete(const wxString& service) {
    if (!m_ok)
        return false;
    // An entry of an earlier build that was never loaded must not come back after a log-out.
    const bool removedLegacy = clearFrom(legacySchema(), service);
    return clearFrom(schema(), service) || removedLegacy;
}

} // namespace SdkManager
