#pragma once

#include <wx/string.h>

#include <array>
#include <string>

namespace SdkManager {

// The public key a build of the program trusts for its own updates, and the check of a downloaded build
// against it: an Ed25519 detached signature (64 raw bytes) over the whole archive.
class UpdateSignature {
public:
    static constexpr std::size_t KeySize = 32;
    static constexpr std::size_t SignatureSize = 64;

    // A key given as 64 hexadecimal digits; anything else leaves the object without a key, whose verify
    // refuses every archive (the updater then checks no signature at all).
    explicit UpdateSignature(const std::string& publicKeyHex);

    // The key this build was configured with (none unless the build named one).
    static UpdateSignature configured();

    bool hasKey() const { return m_hasKey; }

    // True only when a key is set, the signature file holds exactly one signature and it matches the
    // archive's bytes.
    bool verify(const wxString& archive, const wxString& signatureFile) const;

private:
    std::array<unsigned char, KeySize> m_key{};
    bool m_hasKey = false;
};

} // namespace SdkManager
