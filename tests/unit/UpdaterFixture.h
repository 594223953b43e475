#pragma once

// A fake installation in a temporary folder, laid out like the real one, and a signing key made for the test,
// so the updater can replace "its" executable without touching the build tree.

#include "support/TempDir.h"
#include "support/ZipBuilder.h"
#include "update/UpdateSignature.h"
#include "update/Updater.h"

#include <sodium.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace SdkManager::Testing {

class TestKey {
public:
    TestKey() {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium cannot be initialised");
        m_public.resize(crypto_sign_PUBLICKEYBYTES);
        m_secret.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(m_public.data(), m_secret.data());
    }

    std::string publicHex() const {
        std::string hex(m_public.size() * 2 + 1, '\0');
        sodium_bin2hex(hex.data(), hex.size(), m_public.data(), m_public.size());
        hex.pop_back();
        return hex;
    }
    UpdateSignature signature() const { return UpdateSignature(publicHex()); }

    std::string sign(const std::string& message) const {
        std::string signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             m_secret.data());
        return signature;
    }

private:
    std::vector<unsigned char> m_public;
    std::vector<unsigned char> m_secret;
};

// <temp>/install/bin/sdkmanager ("old build") and <temp>/install/share/sdkmanager with two files.
class FakeInstallation {
public:
    FakeInstallation() {
        writeFile(path("bin/sdkmanager"), "old build");
        writeFile(path("share/sdkmanager/icon.png"), "old icon");
        writeFile(path("share/sdkmanager/only-in-old.html"), "old page");
    }

    std::string root() const { return m_temp / "install"; }
    std::string path(const std::string& relative) const { return root() + "/" + relative; }
    std::string executable() const { return path("bin/sdkmanager"); }
    std::string staging() const { return path("new"); }

    std::unique_ptr<Updater> updater(UpdateSignature signature) const {
        auto updater = std::make_unique<Updater>(wxString::FromUTF8(executable()), signature);
        updater->setInstallPause(std::chrono::milliseconds(0));
        return updater;
    }

    // A build as the maker publishes it: the program and its shared data.
    static std::string build(const std::string& program = "new build") {
        return ZipBuilder()
            .file("bin/sdkmanager", program)
            .file("share/sdkmanager/icon.png", "new icon")
            .file("share/sdkmanager/acknowledgements.html", "new page")
            .bytes();
    }

    // Puts an archive into the staging folder, with its signature where the updater keeps it.
    void stage(const std::string& name, const std::string& bytes) const {
        writeFile(staging() + "/" + name, bytes);
    }
    void stageSigned(const std::string& name, const std::string& bytes, const TestKey& key) const {
        stage(name, bytes);
        writeFile(staging() + "/" + Updater::stagedSignatureName(name).utf8_string(), key.sign(bytes));
    }

    // The installation is still the old build, untouched.
    bool isUntouched() const {
        return readFile(executable()) == "old build" &&
               readFile(path("share/sdkmanager/icon.png")) == "old icon" &&
               readFile(path("share/sdkmanager/only-in-old.html")) == "old page" &&
               !pathExists(path("bin/old_executable"));
    }

private:
    TempDir m_temp;
};

} // namespace SdkManager::Testing
