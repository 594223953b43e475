#pragma once

#include "cli/ExitStatus.h"
#include "devices/Device.h"

#include <memory>
#include <vector>

namespace SdkManager::Cli {

class Session;

// devices list, install and remove: the program's device catalogue, installation with fonts, and removal.
class DeviceCommands {
public:
    explicit DeviceCommands(Session& session) : m_session(session) {}

    ExitCode run();

private:
    ExitCode list();
    ExitCode install();
    ExitCode remove();

    // The font list (installations need its fingerprints) and the device list, as the program fetches them.
    bool fetch(bool withFonts, std::vector<std::shared_ptr<Device>>& devices, ExitCode& code);
    // The devices the words name, by name or display name; false (usage) when one names none.
    bool resolve(const std::vector<std::shared_ptr<Device>>& devices,
                 std::vector<std::shared_ptr<Device>>& chosen, ExitCode& code);

    Session& m_session;
};

} // namespace SdkManager::Cli
