/*
 * Lists, installs and removes devices for the command line. The second word picks the action, and
 * the three actions share one path: options are checked first, then the sign-in is made and the
 * catalogue loaded, and for installing and removing the typed names are turned into devices.
 * Installing and removing go on after a device that fails and keep the first failure as the exit
 * code. The helpers that return bool leave the exit code in their last parameter when they return
 * false, so a caller can return that code at once.
 */
#include "cli/DeviceCommands.h"

#include "cli/Session.h"
#include "devices/DeviceList.h"
#include "devices/DeviceManager.h"
#include "devices/FontManager.h"

#include <json/value.h>

namespace SdkManager::Cli {

namespace {

// The buffer from utf8_str may live only as long as this expression, so the bytes are copied into
// a string the caller can keep.
std::string utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

// An installed device shows either "update available" or "installed", never both, and the other
// flags follow after a comma. Installed and new gives "installed, new"; upcoming alone gives
// "upcoming"; a device with no flag gives an empty text.
std::string stateOf(const Device& device) {
    std::string state = device.isInstalled() ? (device.isUpdated() ? "update available" : "installed") : "";
    for (const auto& [flag, word] :
         {std::make_pair(device.isNew(), "new"), {device.isUpcoming(), "upcoming"}}) {
        if (flag)
            state += (state.empty() ? "" : ", ") + std::string(word);
    }
    return state;
}

std::string padded(const std::string& text, std::size_t width) {
    // The width is counted in characters, not UTF-8 bytes, so a name with accented letters still
    // lines up.
    const std::size_t length = wxString::FromUTF8(text).length();
    // "NAME" in a column of 16 gets 12 spaces. A text of 16 characters or more is not cut but gets
    // one space, so it never runs into the next column.
    return length >= width ? text + " " : text + std::string(width - length, ' ');
}

} // namespace

ExitCode DeviceCommands::run() {
    const std::string action = m_session.arguments().word(1);
    if (action == "list")
        return list();
    if (action == "install")
        return install();
    if (action == "remove")
        return remove();
    return m_session.usage(action.empty() ? "devices needs list, install or remove"
                                          : "unknown devices command \"" + action + "\"");
}

// The caller's vector is touched only after every request has succeeded; a failing step sets the
// exit code and returns before that.
bool DeviceCommands::fetch(bool withFonts, std::vector<std::shared_ptr<Device>>& devices, ExitCode& code) {
    if (!m_session.signInFromEnvironment(code))
        return false;
    // Only install asks for the fonts; list and remove do without this request.
    if (withFonts) {
        const ErrorCode fonts = FontManager::instance().fetchFontList();
        if (!fonts.isSuccess()) {
            code = m_session.failure(fonts, "could not fetch the font list");
            return false;
        }
    }
    const ErrorCode status = DeviceManager::instance().downloadDeviceList();
    if (!status.isSuccess()) {
        code = m_session.failure(status, "could not fetch the device list");
        return false;
    }
    std::vector<std::shared_ptr<Device>> catalogue;
    DeviceManager::instance().getDevices(catalogue);
    // The flat catalogue is grouped and then joined again, so the devices of one group follow each
    // other in the output.
    for (const DeviceGroup& group : groupDevices(catalogue))
        devices.insert(devices.end(), group.devices.begin(), group.devices.end());
    return true;
}

bool DeviceCommands::resolve(const std::vector<std::shared_ptr<Device>>& devices,
                             std::vector<std::shared_ptr<Device>>& chosen, ExitCode& code) {
    const std::vector<std::string>& words = m_session.arguments().words();
    // Words 0 and 1 are the command and its action, so the names begin at index 2.
    for (std::size_t i = 2; i < words.size(); ++i) {
        const wxString word = wxString::FromUTF8(words[i]);
        std::shared_ptr<Device> match;
        for (const auto& device : devices) {
            // Both names are compared exactly, upper and lower case included.
            if (device->getName() == word || device->getDisplayName() == word)
                match = device;
        }
        // One unknown name ends the command before anything is installed or removed, even when the
        // other names are good.
        if (!match) {
            code = m_session.usage("the device list has no device \"" + words[i] + "\"");
            return false;
        }
        // A device named twice, or once by each of its names, is handled once.
        if (std::find(chosen.begin(), chosen.end(), match) == chosen.end())
            chosen.push_back(match);
    }
    return true;
}

ExitCode DeviceCommands::list() {
    ExitCode code = ExitSuccess;
    std::vector<std::shared_ptr<Device>> devices;
    // A wrong option is reported before any sign-in or request is made.
    if (!m_session.acceptOnly({"--json"}, code) || !fetch(false, devices, code))
        return code;
    // JSON keeps each flag apart, so a script can read "installed" and "updated" separately where
    // the table shows one word.
    if (m_session.wantsJson()) {
        Json::Value array(Json::arrayValue);
        for (const auto& device : devices) {
            Json::Value entry;
            entry["name"] = utf8(device->getName());
            entry["displayName"] = utf8(device->getDisplayName());
            entry["group"] = utf8(device->getGroup());
            entry["installed"] = device->isInstalled();
            entry["updated"] = device->isUpdated();
            entry["new"] = device->isNew();
            entry["upcoming"] = device->isUpcoming();
            Json::Value parts(Json::arrayValue);
            for (const wxString& part : device->getPartNumbers())
                parts.append(utf8(part));
            entry["partNumbers"] = parts;
            array.append(entry);
        }
        m_session.printJson(array);
        return code;
    }
    // The widths 14, 16 and 24 must stay equal to those of the rows below, or the headings drift
    // from their columns.
    m_session.console().result(padded("GROUP", 14) + padded("NAME", 16) + padded("DISPLAY NAME", 24) +
                               "STATE");
    for (const auto& device : devices)
        m_session.console().result(padded(utf8(device->getGroup()), 14) +
                                   padded(utf8(device->getName()), 16) +
                                   padded(utf8(device->getDisplayName()), 24) + stateOf(*device));
    return code;
}

ExitCode DeviceCommands::install() {
    ExitCode code = ExitSuccess;
    const bool all = m_session.arguments().has("--all");
    if (!m_session.acceptOnly({"--all"}, code))
        return code;
    // Exactly one of the two forms must be used. Without --all and with only two words both sides
    // are false, with --all and a name both are true, and either way the usage message follows.
    if (all == (m_session.arguments().words().size() > 2))
        return m_session.usage("devices install takes device names, or --all");
    std::vector<std::shared_ptr<Device>> devices;
    std::vector<std::shared_ptr<Device>> chosen;
    if (!fetch(true, devices, code))
        return code;
    if (all) {
        for (const auto& device : devices) {
            if (!device->isInstalled() || device->isUpdated())
                chosen.push_back(device);
        }
    } else if (!resolve(devices, chosen, code)) {
        return code;
    }
    std::vector<std::shared_ptr<Device>> work;
    for (const auto& device : chosen) {
        // With --all such devices were left out above, so this note appears only for devices given
        // by name.
        if (device->isInstalled() && !device->isUpdated())
            m_session.console().note(utf8(device->getDisplayName()) + " is installed and up to date");
        else
            work.push_back(device);
    }
    if (work.empty()) {
        m_session.console().note("Nothing to install");
        return code;
    }
    // The agreement is checked only once there is something to install, so a run with nothing to
    // do never asks for it.
    if (!m_session.checkAgreement(code))
        return code;
    // Every device is tried; the first failure decides the exit code.
    for (const auto& device : work) {
        const std::string name = utf8(device->getDisplayName());
        m_session.console().beginTransfer("Installing " + name);
        const ErrorCode status = DeviceManager::instance().install(device);
        // The transfer ends before the outcome is printed, so the note or error does not land
        // inside the progress line.
        m_session.console().endTransfer();
        if (status.isSuccess()) {
            m_session.console().note("Installed " + name);
        } else {
            const ExitCode failed = m_session.failure(status, "could not install " + name);
            // A later failure is still reported but does not replace the code of the first.
            if (code == ExitSuccess)
                code = failed;
        }
    }
    return code;
}

ExitCode DeviceCommands::remove() {
    ExitCode code = ExitSuccess;
    if (!m_session.acceptOnly({}, code))
        return code;
    if (m_session.arguments().words().size() < 3)
        return m_session.usage("devices remove takes device names");
    std::vector<std::shared_ptr<Device>> devices;
    std::vector<std::shared_ptr<Device>> chosen;
    if (!fetch(false, devices, code) || !resolve(devices, chosen, code))
        return code;
    for (const auto& device : chosen) {
        const std::string name = utf8(device->getDisplayName());
        // A device that is not installed gets a note and leaves the exit code alone, so removing
        // it again does not fail a script.
        if (!device->isInstalled()) {
            m_session.console().note(name + " is not installed");
            continue;
        }
        const ErrorCode status = DeviceManager::instance().remove(device);
        if (status.isSuccess()) {
            m_session.console().note("Removed " + name);
        } else {
            const ExitCode failed = m_session.failure(status, "could not remove " + name);
            if (code == ExitSuccess)
                code = failed;
        }
    }
    return code;
}

} // namespace SdkManager::Cli
