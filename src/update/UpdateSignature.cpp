#include "update/UpdateSignature.h"

#include "update/UpdatePublicKey.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <new>
#include <vector>

namespace SdkManager {

namespace {

// Builds are tens of megabytes; anything far beyond is not one of ours and is not read into memory.
constexpr std::streamoff MaxArchiveSize = std::streamoff(1) << 30;

bool readFile(const wxString& path, std::vector<unsigned char>& content, std::streamoff maxSize) {
    std::ifstream in(path.utf8_string(), std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || size > maxSize)
        return false;
    try {
        content.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(content.data()), size))
        return false;
    return true;
}

} // namespace

UpdateSignature::UpdateSignature(const std::string& publicKeyHex) {
    if (publicKeyHex.size() != 2 * KeySize)
        return;
    std::size_t length = 0;
    m_hasKey = sodium_hex2bin(m_key.data(), m_key.size(), publicKeyHex.data(), publicKeyHex.size(), nullptr,
                              &length, nullptr) == 0 &&
               length == KeySize;
}

UpdateSignature UpdateSignature::configured() {
    return UpdateSignature(SDKMANAGER_UPDATE_PUBLIC_KEY);
}

bool UpdateSignature::verify(const wxString& archive, const wxString& signatureFile) const {
    if (!m_hasKey || sodium_init() < 0)
        return false;
    std::vector<unsigned char> signature;
    // One byte more than a signature is allowed in, so a longer file is seen and refused.
    if (!readFile(signatureFile, signature, SignatureSize + 1) || signature.size() != SignatureSize)
        return false;
    std::vector<unsigned char> content;
    if (!readFile(archive, content, MaxArchiveSize))
        return false;
    return crypto_sign_verify_detached(signature.data(), content.data(), content.size(), m_key.data()) == 0;
}

} // namespace SdkManager
