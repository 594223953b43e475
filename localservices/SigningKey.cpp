/*
 * Reads and writes the key files and wraps libsodium's Ed25519 calls for signing and checking.
 * Loading goes through readKeyFile, which demands an exact key length, and generating goes through
 * writeKeyFile, which refuses an existing file. A key that can sign comes only from loadSecret, so
 * libsodium is initialised and the secret has its full length before sign() runs. Errors come back
 * as text in the caller's string.
 */
#include "SigningKey.h"

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace SdkManager::LocalServices {

namespace {

// sodium_init returns 1 when it has already run, so only a negative result is a failure and
// repeated calls do no harm.
bool initSodium(std::string& error) {
    if (sodium_init() < 0) {
        error = "libsodium cannot be initialised";
        return false;
    }
    return true;
}

// The first line that is neither blank nor a comment must be the key; what follows it is not read.
std::optional<std::string> readKeyFile(const std::string& path, size_t expectedBytes, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the key file " + path;
        return std::nullopt;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Trailing blanks and the '\r' of Windows line ends must go, as sodium_hex2bin is told to
        // ignore no characters and would reject the line.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::string bytes(expectedBytes, '\0');
        size_t length = 0;
        // Too many digits make the call itself fail, but too few do not: for a 32-byte key, 62
        // digits succeed with a length of 31. Hence the second test.
        if (sodium_hex2bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), line.c_str(),
                           line.size(), nullptr, &length, nullptr) != 0 ||
            length != expectedBytes) {
            sodium_memzero(bytes.data(), bytes.size());
            sodium_memzero(line.data(), line.size());
            error = "the key file " + path + " does not hold a key of " + std::to_string(expectedBytes) +
                    " bytes";
            return std::nullopt;
        }
        sodium_memzero(line.data(), line.size());
        return bytes;
    }
    error = "the key file " + path + " holds no key";
    return std::nullopt;
}

bool writeKeyFile(const std::string& path, const std::string& header, const std::string& bytes, mode_t mode,
                  std::string& error) {
    // O_EXCL makes the call fail when the path exists. Giving the mode here means that the file
    // never has wider rights, not even for a moment.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        error = "cannot create " + path + " (it must not exist yet)";
        return false;
    }
    std::string text = header + SigningKey::toHex(bytes) + "\n";
    // A partial write counts as a failure; there is no retry.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    sodium_memzero(text.data(), text.size());
    // close stands first so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        error = "cannot write " + path;
    return ok;
}

} // namespace

// Needed because copying is deleted and loadSecret returns its key inside an optional.
SigningKey::SigningKey(SigningKey&& other) noexcept
    : m_secret(std::move(other.m_secret)), m_public(std::move(other.m_public)) {}

SigningKey::~SigningKey() {
    if (!m_secret.empty())
        sodium_memzero(m_secret.data(), m_secret.size());
}

std::optional<SigningKey> SigningKey::loadSecret(const std::string& path, std::string& error) {
    if (!initSodium(error))
        return std::nullopt;
    auto secret = readKeyFile(path, crypto_sign_SECRETKEYBYTES, error);
    if (!secret)
        return std::nullopt;
    SigningKey key;
    key.m_secret = std::move(*secret);
    key.m_public.assign(crypto_sign_PUBLICKEYBYTES, '\0');
    // The public key is taken from the secret one, whose second 32 bytes hold it, so no public key
    // file is needed.
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(key.m_public.data()),
                                 reinterpret_cast<const unsigned char*>(key.m_secret.data()));
    return key;
}

std::optional<std::string> SigningKey::loadPublic(const std::string& path, std::string& error) {
    if (!initSodium(error))
        return std::nullopt;
    return readKeyFile(path, crypto_sign_PUBLICKEYBYTES, error);
}

bool SigningKey::generate(const std::string& secretPath, const std::string& publicPath,
                          const std::string& label, std::string& error) {
    if (!initSodium(error))
        return false;
    std::string publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    std::string secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
    std::string comment;
    std::istringstream lines(label);
    // Each label line gets its own "# ", otherwise readKeyFile would take the second line of a
    // label for the key. "A\nB" becomes "# A\n# B\n"; an empty label adds nothing.
    for (std::string line; std::getline(lines, line);)
        comment += "# " + line + "\n";
    // The secret file comes first, and && skips the public one if that fails, so no public key is
    // written without its secret.
    bool ok =
        writeKeyFile(secretPath,
                     "# Ed25519 SECRET signing key for update archives (libsodium, hex).\n" + comment,
                     secretKey, 0600, error) &&
        writeKeyFile(publicPath, "# Ed25519 PUBLIC key for update archives (libsodium, hex).\n" + comment,
                     publicKey, 0644, error);
    sodium_memzero(secretKey.data(), secretKey.size());
    return ok;
}

// Relies on loadSecret for the initialised library and the 64-byte secret. The length pointer may
// be null because the signature size is fixed.
std::string SigningKey::sign(const std::string& message) const {
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(m_secret.data()));
    return signature;
}

bool SigningKey::verify(const std::string& publicKey, const std::string& message,
                        const std::string& signature) {
    // libsodium reads fixed sizes from both pointers, so the lengths must be checked first. This
    // may be the first call into the library, hence the sodium_init.
    if (sodium_init() < 0 || publicKey.size() != crypto_sign_PUBLICKEYBYTES ||
        signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       reinterpret_cast<const unsigned char*>(publicKey.data())) == 0;
}

std::string SigningKey::toHex(const std::string& bytes) {
    // sodium_bin2hex also writes a terminating zero, which pop_back removes: 32 bytes need 65
    // characters and give 64 digits.
    std::string hex(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                   bytes.size());
    hex.pop_back();
    return hex;
}

} // namespace SdkManager::LocalServices
