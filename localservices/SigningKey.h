#pragma once

#include <optional>
#include <string>

namespace SdkManager::LocalServices {

// Ed25519 keys for update archives, kept in small text files: comment lines starting with "#" (which say
// what the key is for) and one line of lower-case hexadecimal digits. The secret key is the 64-byte
// libsodium form (seed followed by public key); the public key is 32 bytes.
class SigningKey {
public:
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;
    SigningKey(SigningKey&& other) noexcept;
    ~SigningKey();

    static std::optional<SigningKey> loadSecret(const std::string& path, std::string& error);
    static std::optional<std::string> loadPublic(const std::string& path, std::string& error);

    // Writes a new pair; the secret key file is created readable by its owner only and never overwritten.
    static bool generate(const std::string& secretPath, const std::string& publicPath,
                         const std::string& label, std::string& error);

    // Detached signature, 64 raw bytes.
    std::string sign(const std::string& message) const;
    const std::string& publicKey() const { return m_public; }

    static bool verify(const std::string& publicKey, const std::string& message,
                       const std::string& signature);

    static std::string toHex(const std::string& bytes);

private:
    SigningKey() = default;

    std::string m_secret;
    std::string m_public;
};

} // namespace SdkManager::LocalServices
