#pragma once

#include <wx/string.h>

namespace SdkManager {

enum class ServerEnvironment { Production, Stage, Test };

// The base addresses of the maker's services for one server environment (scheme and host, no trailing "/"),
// and the few fixed pages. They are build configuration: a local build puts everything under one root, a
// release build compiles in a file of https addresses.
class ServiceAddresses {
public:
    // The environment of the stored "location" setting, read again at every call.
    static ServerEnvironment currentEnvironment();
    static ServerEnvironment environmentFromLocation(int location);

    static ServiceAddresses forEnvironment(ServerEnvironment environment);
    static ServiceAddresses current() { return forEnvironment(currentEnvironment()); }

    const wxString& apiBase() const { return m_apiBase; }
    const wxString& authBase() const { return m_authBase; }
    const wxString& developerBase() const { return m_developerBase; }
    const wxString& consentBase() const { return m_consentBase; }
    const wxString& accountBase() const { return m_accountBase; }
    // The single-sign-on service; its page is this followed by "/sso/embed".
    const wxString& ssoBase() const { return m_ssoBase; }

    // Fixed pages on the production developer site, the same in every environment.
    static wxString agreementPage();
    static wxString loginStyleSheet();
    static wxString manualUpdatePage();

    // True when the addresses are the local services'; their root can then be moved by the environment
    // variable SDKMANAGER_SERVICE_ROOT.
    static bool isLocalProfile();
    // The schemes requests and redirects may use, as a libcurl protocol list.
    static const char* allowedProtocols();

private:
    ServiceAddresses() = default;

    wxString m_apiBase;
    wxString m_authBase;
    wxString m_developerBase;
    wxString m_consentBase;
    wxString m_accountBase;
    wxString m_ssoBase;
};

} // namespace SdkManager
