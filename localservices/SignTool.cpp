// sdkmanager-sign: makes Ed25519 key pairs and detached signatures for update archives.
// The program never holds a key of its own; every key comes from a file named on the command line.

#include "SigningKey.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

using SdkManager::LocalServices::SigningKey;

namespace {

// Printed by main for help, and added to the message when an argument count or a command is wrong.
const char* const usage =
    "Usage:\n"
    "  sdkmanager-sign keygen SECRET_FILE PUBLIC_FILE [LABEL]\n"
    "      Makes a new key pair. The secret key file is created with mode 0600; neither file may exist.\n"
    "      LABEL (optional) is written as a comment into both files.\n"
    "  sdkmanager-sign sign SECRET_FILE ARCHIVE [SIGNATURE_FILE]\n"
    "      Writes the 64-byte detached signature of ARCHIVE to SIGNATURE_FILE (default ARCHIVE.sig).\n"
    "  sdkmanager-sign verify PUBLIC_FILE ARCHIVE [SIGNATURE_FILE]\n"
    "      Exits with 0 when the signature (default ARCHIVE.sig) matches, 1 otherwise.\n"
    "Key files hold comment lines starting with '#' and one line of hexadecimal digits.\n";

// Binary mode keeps the bytes exactly as stored, which a signature depends on. An empty file
// counts as read and gives an empty string.
bool readWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out = bytes.str();
    return !in.bad();
}

// Writes beside the target and renames, so a failed run never leaves half a signature behind.
bool writeAtomically(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered bytes, so an error such as a full disk may show only now;
        // the stream is therefore tested after it.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    // The temporary file lies in the target's directory, hence normally on the same file system,
    // where a POSIX rename replaces an existing target in one step.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Exit code 2 stands for a run that could not do its work, which leaves 1 free for a signature
// that does not match.
int fail(const std::string& message) {
    std::cerr << "sdkmanager-sign: " << message << "\n";
    return 2;
}

int keygen(int argc, char** argv) {
    // argc also counts the program and the command: 4 means both files without a label, 5 means a
    // label in argv[4].
    if (argc < 4 || argc > 5)
        return fail(std::string("keygen needs SECRET_FILE and PUBLIC_FILE\n") + usage);
    std::string error;
    std::string label = argc == 5 ? argv[4] : "Release signing key of the Lumora SDK Manager.";
    if (!SigningKey::generate(argv[2], argv[3], label, error))
        return fail(error);
    std::cout << "Secret key: " << argv[2] << " (keep it private)\nPublic key: " << argv[3] << "\n";
    return 0;
}

// The key is loaded before the archive, so a bad key file fails early. The archive is held in
// memory as a whole because it is signed in one call. With "sign secret.key update.zip", argc is 4
// and the signature goes to update.zip.sig.
int sign(int argc, char** argv) {
    if (argc < 4 || argc > 5)
        return fail(std::string("sign needs SECRET_FILE and ARCHIVE\n") + usage);
    std::string error;
    auto key = SigningKey::loadSecret(argv[2], error);
    if (!key)
        return fail(error);
    std::string archive;
    if (!readWhole(argv[3], archive))
        return fail(std::string("cannot read ") + argv[3]);
    std::string target = argc == 5 ? argv[4] : std::string(argv[3]) + ".sig";
    if (!writeAtomically(target, key->sign(archive)))
        return fail("cannot write " + target);
    std::cout << "Signed " << argv[3] << " -> " << target << "\n";
    return 0;
}

// A file that cannot be read, or a malformed key, ends with 2. A signature file of the wrong
// length is readable, so it reaches SigningKey::verify, is refused there and ends with 1.
int verify(int argc, char** argv) {
    if (argc < 4 || argc > 5)
        return fail(std::string("verify needs PUBLIC_FILE and ARCHIVE\n") + usage);
    std::string error;
    auto publicKey = SigningKey::loadPublic(argv[2], error);
    if (!publicKey)
        return fail(error);
    std::string archive, signature;
    std::string signaturePath = argc == 5 ? argv[4] : std::string(argv[3]) + ".sig";
    if (!readWhole(argv[3], archive))
        return fail(std::string("cannot read ") + argv[3]);
    if (!readWhole(signaturePath, signature))
        return fail("cannot read " + signaturePath);
    if (!SigningKey::verify(*publicKey, archive, signature)) {
        std::cerr << "sdkmanager-sign: the signature does NOT match\n";
        return 1;
    }
    std::cout << "Signature OK\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The argc test must stay first, as argv[1] is a null pointer when no argument is given. Both
    // cases print the usage, but only a request for help counts as success.
    if (argc < 2 || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")) {
        std::cout << usage;
        return argc < 2 ? 2 : 0;
    }
    std::string command = argv[1];
    if (command == "keygen")
        return keygen(argc, argv);
    if (command == "sign")
        return sign(argc, argv);
    if (command == "verify")
        return verify(argc, argv);
    return fail("unknown command " + command + "\n" + usage);
}
