// Which mirror addresses are accepted: https anywhere, plain http only where it cannot cross the internet.
#include "services/MirrorAddress.h"
#include "support/WxStringPrinter.h"

#include <gtest/gtest.h>

using namespace SdkManager;

namespace {

struct AddressCase {
    const char* text;
    const char* accepted; // the normalised address, or nullptr when refused
};

const AddressCase kCases[] = {
    {"https://mirror.example.com/lumora/", "https://mirror.example.com/lumora"},
    {"  https://mirror.example.com:8443 ", "https://mirror.example.com:8443"},
    {"http://127.0.0.1:8470/mirror", "http://127.0.0.1:8470/mirror"},
    {"http://localhost/mirror", "http://localhost/mirror"},
    {"http://10.1.2.3/m", "http://10.1.2.3/m"},
    {"http://172.16.0.1/m", "http://172.16.0.1/m"},
    {"http://172.31.255.255/m", "http://172.31.255.255/m"},
    {"http://192.168.1.10/m", "http://192.168.1.10/m"},
    {"http://[::1]:9000/m", "http://[::1]:9000/m"},
    {"http://[fd12:3456::1]/m", "http://[fd12:3456::1]/m"},
    {"http://172.32.0.1/m", nullptr},       // just outside the private range
    {"http://203.0.113.5/m", nullptr},      // public
    {"http://mirror.internal/m", nullptr},  // a name may resolve anywhere
    {"http://127.0.0.1.nip.io/m", nullptr}, // looks local, is a name
    {"http://[2001:db8::1]/m", nullptr},
    {"ftp://mirror.example.com", nullptr},
    {"mirror.example.com", nullptr},
    {"https://", nullptr},
    {"https://user:secret@mirror.example.com", nullptr},
    {"https://mirror.example.com/m?x=1", nullptr},
    {"https://mirror.example.com/a b", nullptr},
};

} // namespace

TEST(MirrorAddress, AcceptsHttpsAndPlainHttpOnlyForPrivateAddresses) {
    for (const AddressCase& each : kCases) {
        wxString address;
        wxString problem;
        const bool accepted = MirrorAddress::parse(each.text, address, problem);
        EXPECT_EQ(accepted, each.accepted != nullptr) << each.text;
        if (accepted && each.accepted) {
            EXPECT_EQ(address, wxString(each.accepted)) << each.text;
        } else if (!accepted) {
            EXPECT_FALSE(problem.empty()) << each.text;
        }
    }
}
