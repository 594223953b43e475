/*
 * Accepts a name only if it cannot step to another folder or end a C path early.
 */
#include "Catalogue.h"

namespace SdkManager::LocalServices {

bool Catalogue::isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

} // namespace SdkManager::LocalServices
