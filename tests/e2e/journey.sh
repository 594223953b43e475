# The steps of a user's way through the program, shared by the end-to-end scripts and the headless run
# (scripts/headless-session). Source lib.sh first. Every step waits a bounded time, takes a screenshot,
# and checks what it can on disk or in the keyring as well as on the screen.

ACCOUNT_USER=developer@example.com
ACCOUNT_PASSWORD=lumora
ACCOUNT_NAME="Dana Developer"
WIZARD="Lumora SDK Manager"
LOGIN="Lumora SDK Manager Login"
LICENSE="Lumora License Agreement"
MAIN="Lumora"
SETTINGS="Sdk Manager Settings"

# The fingerprint the program stores for an accepted agreement: MD5, upper case, of its "Updated" line.
agreementFingerprint() {
  printf %s "$1" | md5sum | cut -c1-32 | tr a-f A-F
}

# acceptLicense: the license dialog shows the agreement page; choose "I accept" and press OK.
acceptLicense() {
  waitWidget 60 "$LICENSE" --role "radio button" --name "I accept the terms of the license agreement" ||
    failWith "expected the \"$LICENSE\" dialog with its accept choice"
  # The page is loaded into the web view after the dialog opens.
  waitWidget 30 "$LICENSE" --name "Lumora Software Development Kit License Agreement" ||
    failWith "expected the agreement page in the license dialog"
  widgetHasState checked "$LICENSE" --role "radio button" --name "I do not accept.*" ||
    failWith "expected \"I do not accept\" to be chosen at first"
  screenshot license-dialog
  click "$LICENSE" --role "radio button" --name "I accept the terms of the license agreement"
  waitFor 10 widgetHasState checked "$LICENSE" --role "radio button" --name "I accept.*" ||
    failWith "clicking \"I accept\" did not choose it"
  screenshot license-accepted
  click "$LICENSE" --role "push button" --name "OK"
  waitFor 20 noShowingWindow "$LICENSE" || failWith "the license dialog stayed open after OK"
  [ "$(iniValue agreement-hash)" = "$(agreementFingerprint "Updated May 14, 2024")" ] ||
    fail "expected agreement-hash to be the fingerprint of the accepted page, found '$(iniValue agreement-hash)'"
}

# signInThroughWizard: the wizard's login page, the sign-in page in the login window, back to the wizard
# with the user's name shown and the next button enabled.
signInThroughWizard() {
  waitWidget 30 "$WIZARD" --role "push button" --name "Login" || failWith "expected the wizard's login page"
  widgetBox "$WIZARD" --role "push button" --name "Next >|Finish" --enabled >/dev/null &&
    failWith "the wizard's next button must wait for the login"
  screenshot wizard-login-page
  click "$WIZARD" --role "push button" --name "Login"
  waitWidget 60 "$LOGIN" --role entry --name "Email" || failWith "expected the sign-in page in \"$LOGIN\""
  screenshot sign-in-page
  click "$LOGIN" --role entry --name "Email"
  typeText "$ACCOUNT_USER"
  click "$LOGIN" --role "password text"
  typeText "$ACCOUNT_PASSWORD"
  screenshot sign-in-filled
  pressKey Return
  waitFor 60 noShowingWindow "$LOGIN" || failWith "the login window stayed open after signing in"
  waitWidget 30 "$WIZARD" --role "push button" --name "Next >|Finish" --enabled ||
    failWith "the wizard's next button stayed disabled after the login"
  expect "\"Logged in as $ACCOUNT_NAME\" on the wizard's login page" \
    widgetBox "$WIZARD" --role label --name "Logged in as $ACCOUNT_NAME"
  screenshot wizard-logged-in
}

# wizardPage QUESTION CHOICE BUTTON: on the page asking QUESTION, choose CHOICE and press BUTTON.
wizardPage() {
  local question=$1 choice=$2 button=$3
  waitWidget 20 "$WIZARD" --role label --name "$question" || failWith "expected the page \"$question\""
  click "$WIZARD" --role "radio button" --name "$choice"
  waitFor 10 widgetHasState checked "$WIZARD" --role "radio button" --name "$choice" ||
    failWith "clicking \"$choice\" did not choose it"
  widgetBox "$WIZARD" --role "push button" --name "$button" --enabled >/dev/null ||
    failWith "expected an enabled \"$button\" button on the page \"$question\""
  screenshot "wizard-$(tr -c 'a-zA-Z0-9\n' - <<<"$choice" | cut -c1-40)"
  click "$WIZARD" --role "push button" --name "$button"
}

# wizardPreferences APP SDK DEVICE: the three preference pages with the choices given as 0 (automatic) or
# 1 (notify); "Finish" on the last page.
wizardPreferences() {
  local app=(["0"]="Automatically install updates" ["1"]="Notify me when an update is available")
  local sdk=(["0"]="Automatically download new SDKs" ["1"]="Notify me when a new SDK is available")
  local device=(["0"]="Automatically update the device library"
    ["1"]="Notify me when new device updates are available")
  click "$WIZARD" --role "push button" --name "Next >"
  wizardPage "Would you like to allow the SDK manager to update automatically\\?" "${app[$1]}" "Next >"
  wizardPage "Would you like to update SDKs in the background\\?" "${sdk[$2]}" "Next >"
  wizardPage "Would you like to update the Lumora device library in the background\\?" "${device[$3]}" "Finish"
}

# waitMainWindow: the wizard has gone and the main window shows its two tabs.
waitMainWindow() {
  waitWidget 60 "$MAIN" --role "page tab" --name "SDK" || failWith "expected the main window \"$MAIN\""
  widgetBox "$MAIN" --role "page tab" --name "Devices" >/dev/null || failWith "expected a \"Devices\" tab"
  noShowingWindow "$WIZARD" || failWith "the wizard stayed open beside the main window"
}

# dismissMessage TITLE BUTTON: reads the text of the message box with this title into MESSAGE, saves a
# screenshot and presses the button.
dismissMessage() {
  local title=$1 button=$2
  MESSAGE=$(windowTexts "$title" | paste -sd ' ')
  echo "message \"$title\": $MESSAGE" >>"$ARTIFACTS/messages.txt"
  xdotool windowraise "$(xWindow "$title")" 2>/dev/null || true
  screenshot "message-$(tr -c 'a-zA-Z0-9\n' - <<<"$title")"
  click "$title" --role "push button" --name "$button" || failWith "no \"$button\" button in \"$title\""
  waitFor 20 noShowingWindow "$title" || failWith "the message \"$title\" stayed open after \"$button\""
}

# answerStartupMessages SECONDS: what the first main window brings with automatic updates on an empty
# download location, in whatever order the dialog queue shows it: "SDK 8.1.1 is being downloaded.", the
# list of devices being downloaded (kept in DEVICES_MESSAGE), and the question whether to use the new SDK,
# answered Yes. An error message is a problem (see expect); it is closed and the run goes on.
answerStartupMessages() {
  local end=$((SECONDS + $1)) info=0 devices=0 question=0 titles
  while [ $((info + devices + question)) -lt 3 ]; do
    [ $SECONDS -lt $end ] ||
      failWith "expected the SDK download notice ($info), the device list ($devices) and the question ($question)"
    titles=$(windowTitles)
    if grep -qx "Error" <<<"$titles"; then
      dismissMessage Error OK
      expect "no error message (got \"$MESSAGE\")" false
      # A failed SDK download asks no question.
      grep -q "SDK" <<<"$MESSAGE" && question=1
    elif grep -qx "Info" <<<"$titles"; then
      dismissMessage Info OK
      [ "$MESSAGE" = "SDK 8.1.1 is being downloaded." ] || fail "unexpected Info message: $MESSAGE"
      info=1
    elif grep -qx "Devices Downloaded" <<<"$titles"; then
      dismissMessage "Devices Downloaded" OK
      grep -q "New devices are being downloaded:" <<<"$MESSAGE" || fail "unexpected device list: $MESSAGE"
      DEVICES_MESSAGE=$MESSAGE
      devices=1
    elif grep -qx "Set downloaded SDK as current" <<<"$titles"; then
      dismissMessage "Set downloaded SDK as current" Yes
      [ "$MESSAGE" = "Set Lumora 8.1.1 as your current SDK?" ] || fail "unexpected question: $MESSAGE"
      question=1
    else
      sleep 0.3
    fi
  done
}

# The download location the program uses now, with its trailing separator.
downloadLocation() {
  local stored
  stored=$(iniValue download-location)
  echo "${stored:-$(configDir)/}"
}

# installedDeviceCount: device folders under the download location (staging folders are hidden).
installedDeviceCount() {
  find "$(downloadLocation)Devices" -mindepth 1 -maxdepth 1 -type d ! -name '.*' 2>/dev/null | wc -l
}
listedDeviceCount() { grep -o '•' <<<"$DEVICES_MESSAGE" | wc -l; }
devicesInstalled() { [ "$(installedDeviceCount)" -ge "$(listedDeviceCount)" ]; }

# waitDevicesInstalled SECONDS: every device of the "Devices Downloaded" list has its folder.
waitDevicesInstalled() {
  waitFor "$1" devicesInstalled ||
    fail "expected $(listedDeviceCount) device folders under $(downloadLocation)Devices, found $(installedDeviceCount)"
}

# The SDK that the first start downloads by itself, and its folder.
NEWEST_SDK="Lumora 8.1.1"
newestSdkFolder() { echo "$(downloadLocation)Sdks/lumora-sdk-lin-8.1.1/"; }

# firstStart PREFERENCES...: from a fresh home to the main window with the newest SDK current, the way
# a new user gets there (see wizardPreferences for the three choices).
firstStart() {
  startProgram
  acceptLicense
  signInThroughWizard
  wizardPreferences "$@"
  waitMainWindow
  screenshot main-window
}
