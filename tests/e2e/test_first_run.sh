#!/usr/bin/env bash
# A new user's first start of the installed program against the local services: the license agreement,
# sign-in through the web view, the three preference pages, the main window that downloads the newest SDK
# by itself and asks to make it current, and the Devices tab with its groups and downloaded devices.
# Every step is checked on disk and in the keyring as well as on the screen.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/journey.sh"
ownSession "$@"

startLocalServices
[ ! -e "$(configDir)" ] || fail "the test's home must start without program data"

# ---- The agreement comes first; sign-in and the preference pages follow in the wizard.
startProgram
acceptLicense
noShowingWindow "$MAIN" || fail "the main window must wait for the wizard"
signInThroughWizard
# SDK Manager updates: notify; SDKs and devices: automatic.
wizardPreferences 1 0 0
waitMainWindow
screenshot main-window

expect "the wizard's answers stored" test "$(iniValue install-sdk-updates)/$(iniValue sdk-update)/$(iniValue device-update)" = 1/0/0
expect "wizard-run stored as true" grep -qxE "wizard-run=(1|true)" "$(configDir)/sdkmanager-config.ini"
for credential in accessToken refreshToken customerId userName; do
  expect "the $credential in the keyring" keyringHas "$credential"
done
expect "the customer id of the test account in the keyring" test \
  "$(secret-tool lookup service Tarvex.Lumora.SdkManager.customerId user "")" = ef5c10f1-4e9c-4d5d-b88b-8da8660ce92d
expect "the user name in the keyring" test \
  "$(secret-tool lookup service Tarvex.Lumora.SdkManager.userName user "")" = "$ACCOUNT_NAME"
# Tokens live in the keyring only: never in the settings, the ".cfg" files or the program's output.
token=$(secret-tool lookup service Tarvex.Lumora.SdkManager.accessToken user "")
refresh=$(secret-tool lookup service Tarvex.Lumora.SdkManager.refreshToken user "")
for secret in "$token" "$refresh"; do
  [ -n "$secret" ] || continue
  expect "no token in the program's files or output" \
    bash -c '! grep -rqF -- "$1" "$2" "$3"' _ "$secret" "$(configDir)" "$ARTIFACTS/sdkmanager.out"
done
expect "sdkmanager-location.cfg naming the running program" test "$(cfgFile sdkmanager-location.cfg)" = "$SDKMANAGER"

# ---- The newest release downloads by itself; the question that follows is answered Yes.
answerStartupMessages 180
sdk=$(newestSdkFolder)
expect "the SDK unpacked into $sdk" test -f "${sdk}bin/version.txt"
expect "the SDK's bin folder executable" test -x "${sdk}bin/lumorac"
expect "current-sdk set to $sdk" test "$(iniValue current-sdk)" = "$sdk"
expect "current-sdk.cfg holding exactly $sdk" test "$(cfgFile current-sdk.cfg)" = "$sdk"
expect "no prerelease downloaded" test ! -e "$(downloadLocation)Sdks/lumora-sdk-lin-8.2.0.1"
expect "the SDK row showing \"Current SDK\"" waitWidget 20 "$MAIN" --role "push button" --name "Current SDK"
expect "the SDK row's size on disk" widgetBox "$MAIN" --role label --name "[0-9]+ MB on disk"
screenshot sdk-tab-current

# ---- The Devices tab shows the device library in groups; the devices and their fonts are on disk.
click "$MAIN" --role "page tab" --name "Devices"
for group in Wearables Outdoor Cycling; do
  expect "the device group \"$group\"" waitWidget 30 "$MAIN" --role label --name "$group \\(.*\\)"
done
waitDevicesInstalled 120
# Titles such as "Wearables (4 New, 4/4 Installed)" count the installed devices of the group.
for group in Wearables Outdoor Cycling; do
  expect "every device of \"$group\" counted as installed" \
    waitWidget 30 "$MAIN" --role label --name "$group \\(.*\\b([0-9]+)/\\1 Installed\\)"
done
screenshot devices-tab
# The first group opens on a click of its arrow and lists its devices, each with a delete button now.
click "$MAIN" --role "push button" --description "Expand" --index 0
expect "the devices of the first group listed" waitWidget 20 "$MAIN" --role label --name "Lumora Glimmer 2"
deleteButtons=$(ui names "$MAIN" --role "push button" --description Delete | wc -l)
expect "a delete button for each of the group's 4 installed devices (found $deleteButtons)" test "$deleteButtons" -ge 4
screenshot devices-group-open
expect "a device's simulator files" test -f "$(downloadLocation)Devices/glimmer2/simulator.json"
expect "the fonts that devices name" test -f "$(downloadLocation)Fonts/LumoraSans-14.cft"
expect "no built-in font downloaded" test ! -e "$(downloadLocation)Fonts/FNT_DIGI_20.cft"

finishChecks
