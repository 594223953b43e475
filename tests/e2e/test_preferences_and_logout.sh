#!/usr/bin/env bash
# A signed-in user with downloaded data moves the download location in the preferences (the data follows
# on disk), logs out (the credentials leave the keyring), and starts again: the agreement and the sign-in
# come back, and the wizard, which ran before, ends with "Finish" on its login page. Last, Ctrl+, opens the
# preferences and Cancel leaves the settings as they were.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/journey.sh"
ownSession "$@"

startLocalServices
firstStart 0 0 0
answerStartupMessages 180
waitDevicesInstalled 120

# What the download location holds: every file with its size, relative to the location.
dataListing() { (cd "$1" && find Sdks Devices Fonts -type f -printf '%p %s\n' | sort); }
old=$(downloadLocation)
before=$(dataListing "$old")
[ -n "$before" ] || fail "expected downloaded data under $old"

# fileMenu KEY: an item of the main window's File menu, chosen by its underlined letter.
fileMenu() {
  focusWindow "$MAIN"
  pressKey alt+f
  waitWidget 10 "$MAIN" --role "menu item" --name "Logout" || failWith "expected the File menu"
  screenshot file-menu
  pressKey "$1"
}

# ---- Preferences (File > Preferences): a new folder, with a blank in its name, that does not exist yet.
new="$HOME/Lumora Data/"
fileMenu p
waitWidget 30 "$SETTINGS" --role "push button" --name OK || failWith "expected \"$SETTINGS\" from the File menu"
expect "\"Logged in as $ACCOUNT_NAME\" in the preferences" \
  widgetBox "$SETTINGS" --role label --name "Logged in as $ACCOUNT_NAME"
inWindow "$SETTINGS" text --role text || failWith "expected the download location field"
[ "$WINDOW_OUT" = "$old" ] || fail "expected the location field to show $old, found '$WINDOW_OUT'"
screenshot preferences
click "$SETTINGS" --role text
pressKey ctrl+a
typeText "$new"
screenshot preferences-new-location
click "$SETTINGS" --role "push button" --name OK
waitFor 60 noShowingWindow "$SETTINGS" ||
  failWith "the preferences stayed open after OK: $(windowTexts Error 2>/dev/null | paste -sd ' ')"
screenshot after-move

[ "$(iniValue download-location)" = "$new" ] ||
  fail "expected download-location $new, found '$(iniValue download-location)'"
expect "sdkmanager-download-location.cfg naming $new" test "$(cfgFile sdkmanager-download-location.cfg)" = "$new"
expect "every file moved with its size" test "$(dataListing "$new")" = "$before"
for folder in Sdks Devices Fonts; do
  expect "no $folder left in the old location" test ! -e "$old$folder"
done
expect "current-sdk following the SDK" test "$(iniValue current-sdk)" = "${new}Sdks/lumora-sdk-lin-8.1.1/"
expect "current-sdk.cfg following the SDK" test "$(cfgFile current-sdk.cfg)" = "${new}Sdks/lumora-sdk-lin-8.1.1/"
expect "the settings still in the old folder" test -f "$(configDir)/sdkmanager-config.ini"
expect "the moved SDK still shown as current" widgetBox "$MAIN" --role "push button" --name "Current SDK"

# ---- Log-out: Cancel keeps everything; OK clears the credentials and ends the program.
preferences=$(for key in install-sdk-updates sdk-update device-update download-location; do iniValue $key; done)
openLogout() {
  fileMenu l
  waitWidget 20 "Confirm log out" --role "push button" --name OK || failWith "expected the \"Confirm log out\" question"
}
openLogout
expect "the log-out question" bash -c 'grep -q "Are you sure you want to log out of SDK Manager? This will exit the program." <<<"$1"' _ \
  "$(windowTexts "Confirm log out" | paste -sd ' ')"
dismissMessage "Confirm log out" Cancel
programRunning || fail "Cancel in the log-out question ended the program"
keyringHas accessToken || fail "Cancel in the log-out question removed the credentials"
openLogout
dismissMessage "Confirm log out" OK
waitFor 30 programEnded || failWith "the program still runs after the log-out"
screenshot logged-out
for credential in accessToken refreshToken customerId userName; do
  expect "no $credential in the keyring after the log-out" bash -c '! secret-tool lookup service "Tarvex.Lumora.SdkManager.$1" user ""' _ "$credential"
done
expect "the agreement fingerprint removed" bash -c "! grep -q '^agreement-hash=' '$(configDir)/sdkmanager-config.ini'"
expect "the preferences kept" test "$(for key in install-sdk-updates sdk-update device-update download-location; do iniValue $key; done)" = "$preferences"
expect "the data kept" test "$(dataListing "$new")" = "$before"

# ---- The next start: agreement again, then the wizard with "Finish" on its login page.
startProgram
acceptLicense
waitWidget 30 "$WIZARD" --role "push button" --name "Finish" ||
  failWith "expected \"Finish\" on the login page of a wizard that ran before"
signInThroughWizard
click "$WIZARD" --role "push button" --name "Finish"
waitMainWindow
screenshot main-window-again
expect "the preferences unchanged by the second wizard" \
  test "$(for key in install-sdk-updates sdk-update device-update download-location; do iniValue $key; done)" = "$preferences"
expect "the access token in the keyring again" keyringHas accessToken
expect "the moved SDK shown as current" waitWidget 30 "$MAIN" --role "push button" --name "Current SDK"
# The newest release is installed now, so the catalogue's prerelease is announced; the announcement is
# modal, and the main window takes no keys until it is answered.
waitWidget 60 Info --role "push button" --name OK || failWith "expected the prerelease to be announced"
dismissMessage Info OK
[ "$MESSAGE" = "SDK 8.2.0.1 is available for download." ] || fail "unexpected Info message: $MESSAGE"

# ---- The keyboard shortcut of the preferences; Cancel saves nothing.
focusWindow "$MAIN"
pressKey ctrl+comma
waitWidget 20 "$SETTINGS" --role "push button" --name Cancel || failWith "expected Ctrl+, to open \"$SETTINGS\""
click "$SETTINGS" --role "push button" --name Cancel
waitFor 20 noShowingWindow "$SETTINGS" || failWith "Cancel did not close \"$SETTINGS\""
expect "Cancel to change nothing" \
  test "$(for key in install-sdk-updates sdk-update device-update download-location; do iniValue $key; done)" = "$preferences"

finishChecks
