#!/usr/bin/env bash
# The whole way of a new user done with the keyboard alone (xdotool keys, no pointer): the license, the
# wizard's Login button and its pages, the messages of the first main window, an SDK downloaded and deleted
# from its row, the preferences, the About window, the manual page on F1 and the log-out. The accessibility
# tree is what a screen reader reads: every control of the main window, the wizard and the preferences has a
# name, the SDK rows' picture buttons say what they do to which SDK. The program is also started at twice the
# scale and in a dark theme, with screenshots of each, and its console output has no CRITICAL line.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/journey.sh"
ownSession "$@"

startLocalServices
# F1 opens the manual page in the desktop's browser: a stand-in browser notes the address instead.
mkdir -p "$ARTIFACTS/bin"
cat >"$ARTIFACTS/bin/xdg-open" <<OPEN
#!/bin/sh
echo "\$@" >>"$ARTIFACTS/opened.txt"
OPEN
chmod +x "$ARTIFACTS/bin/xdg-open"
export PATH="$ARTIFACTS/bin:$PATH"

# noUnnamed WINDOW: every control the window shows has a name; the ones without are listed in the problem.
noUnnamed() {
  local missing
  missing=$(ui unnamed "$1" 2>&1) && return 0
  echo "$missing" >>"$ARTIFACTS/unnamed.txt"
  return 1
}

# rowSteps: the distances from each SDK row's action button to the next one's, top to bottom.
rowSteps() {
  local name y previous=""
  ui names "$MAIN" --role "push button" --name "(Download|Delete) .*" | while read -r name; do
    y=$(widgetBox "$MAIN" --role "push button" --name "$(sed 's/[][().*+?^$|\\]/\\&/g' <<<"$name")" | cut -d' ' -f2)
    [ -z "$previous" ] || echo $((y - previous))
    previous=$y
  done
}

# answerByKeyboard TITLE KEY: reads the message box's text into MESSAGE and answers it with the key.
answerByKeyboard() {
  local title=$1 key=$2
  MESSAGE=$(windowTexts "$title" | paste -sd ' ')
  echo "message \"$title\": $MESSAGE" >>"$ARTIFACTS/messages.txt"
  screenshot "message-$(tr -c 'a-zA-Z0-9\n' - <<<"$title")"
  keyIn "$title" "$key"
  waitFor 20 noShowingWindow "$title" || failWith "the message \"$title\" stayed open after $key"
}

# ---- The license: Tab to the choice, the arrow key to "I accept", Return for OK.
startProgram
waitWidget 60 "$LICENSE" --role "radio button" --name "I accept the terms of the license agreement" ||
  failWith "expected the \"$LICENSE\" dialog"
waitWidget 30 "$LICENSE" --name "Lumora Software Development Kit License Agreement" ||
  failWith "expected the agreement page in the license dialog"
focusWindow "$LICENSE"
tabTo "$LICENSE" --role "radio button" --name "I do not accept.*" || failWith "Tab never reached the license choice"
pressKey Up
waitFor 10 widgetHasState checked "$LICENSE" --role "radio button" --name "I accept.*" ||
  failWith "the arrow key did not choose \"I accept\""
screenshot license-accepted-by-keyboard
pressKey Return
waitFor 20 noShowingWindow "$LICENSE" || failWith "Return did not answer the license dialog"
[ "$(iniValue agreement-hash)" = "$(agreementFingerprint "Updated May 14, 2024")" ] ||
  fail "expected the accepted agreement's fingerprint, found '$(iniValue agreement-hash)'"

# ---- The wizard: Login is a button that has the focus; Return opens the sign-in page.
waitWidget 30 "$WIZARD" --role "push button" --name "Login" || failWith "expected the wizard's Login button"
focusWindow "$WIZARD"
expect "the Login button focused when the wizard opens" waitFor 10 focused "$WIZARD" --role "push button" --name "Login"
expect "a name on every control of the wizard's login page" noUnnamed "$WIZARD"
wizardSize=$(xdotool getwindowgeometry "$(xWindow "$WIZARD")" | sed -n 's/.*Geometry: //p')
screenshot wizard-login-keyboard
tabTo "$WIZARD" --role "push button" --name "Login" || failWith "Tab never reached the Login button"
pressKey Return
waitWidget 60 "$LOGIN" --role entry --name "Email" || failWith "Return on Login did not open the sign-in page"
focusWindow "$LOGIN"
tabTo "$LOGIN" --role entry --name "Email" || failWith "Tab never reached the Email field"
typeText "$ACCOUNT_USER"
pressKey Tab
typeText "$ACCOUNT_PASSWORD"
pressKey Return
waitFor 60 noShowingWindow "$LOGIN" || failWith "the login window stayed open after signing in"
waitWidget 30 "$WIZARD" --role "push button" --name "Next >" --enabled || failWith "the wizard's Next > stayed disabled"
expect "\"Logged in as $ACCOUNT_NAME\"" widgetBox "$WIZARD" --role label --name "Logged in as $ACCOUNT_NAME"

# Three pages of choices, each left with Return on "Next >" (the automatic defaults stay chosen).
for question in "Would you like to allow the SDK manager to update automatically\\?" \
  "Would you like to update SDKs in the background\\?" \
  "Would you like to update the Lumora device library in the background\\?"; do
  focusWindow "$WIZARD"
  tabTo "$WIZARD" --role "push button" --name "Next >" || failWith "Tab never reached \"Next >\""
  pressKey Return
  waitWidget 20 "$WIZARD" --role label --name "$question" || failWith "expected the page \"$question\""
  expect "a name on every control of the page \"$question\"" noUnnamed "$WIZARD"
  size=$(xdotool getwindowgeometry "$(xWindow "$WIZARD")" | sed -n 's/.*Geometry: //p')
  expect "the wizard keeping its size $wizardSize on \"$question\" (found $size)" test "$size" = "$wizardSize"
  screenshot "wizard-page-keyboard"
done
tabTo "$WIZARD" --role "push button" --name "Finish" || failWith "Tab never reached \"Finish\""
pressKey Return
waitMainWindow
screenshot main-window-keyboard

# ---- The first main window's messages, each answered with Return: its default button.
end=$((SECONDS + 180)) info=0 devices=0 question=0
while [ $((info + devices + question)) -lt 3 ]; do
  [ $SECONDS -lt $end ] || failWith "expected the SDK notice ($info), the device list ($devices), the question ($question)"
  titles=$(windowTitles)
  if grep -qx "Error" <<<"$titles"; then
    answerByKeyboard Error Return
    expect "no error message (got \"$MESSAGE\")" false
    grep -q "SDK" <<<"$MESSAGE" && question=1
  elif grep -qx "Info" <<<"$titles"; then
    answerByKeyboard Info Return
    info=1
  elif grep -qx "Devices Downloaded" <<<"$titles"; then
    answerByKeyboard "Devices Downloaded" Return
    DEVICES_MESSAGE=$MESSAGE
    devices=1
  elif grep -qx "Set downloaded SDK as current" <<<"$titles"; then
    answerByKeyboard "Set downloaded SDK as current" Return
    question=1
  else
    sleep 0.3
  fi
done
expect "Return on the question making $NEWEST_SDK current" test "$(iniValue current-sdk)" = "$(newestSdkFolder)"

# ---- The SDK rows: picture buttons named after what they do to which SDK, reached with Tab.
expect "the current SDK's row" waitWidget 30 "$MAIN" --role "push button" --name "Current SDK"
expect "a delete button named \"Delete $NEWEST_SDK\"" widgetBox "$MAIN" --role "push button" --name "Delete $NEWEST_SDK"
expect "a download button named \"Download Lumora 8.0.0\"" widgetBox "$MAIN" --role "push button" --name "Download Lumora 8.0.0"
expect "a name on every control of the main window" noUnnamed "$MAIN"
screenshot sdk-tab-1x

focusWindow "$MAIN"
tabTo "$MAIN" --role "push button" --name "Download Lumora 8.0.0" || failWith "Tab never reached the 8.0.0 row"
pressKey Return
waitWidget 120 "Set downloaded SDK as current" --role "push button" --name "No" ||
  failWith "expected the question after downloading 8.0.0"
answerByKeyboard "Set downloaded SDK as current" Escape
expect "Escape leaving the current SDK as it was" test "$(iniValue current-sdk)" = "$(newestSdkFolder)"
sdk80="$(downloadLocation)Sdks/lumora-sdk-lin-8.0.0/"
expect "8.0.0 unpacked" test -f "${sdk80}bin/version.txt"
expect "the 8.0.0 row now offering \"Delete Lumora 8.0.0\"" waitWidget 20 "$MAIN" --role "push button" --name "Delete Lumora 8.0.0"
expect "the 8.0.0 row with \"Use as SDK\"" widgetBox "$MAIN" --role "push button" --name "Use as SDK"
expect "SDK rows of one height, whatever buttons they show (steps: $(rowSteps | paste -sd ' '))" \
  test "$(rowSteps | sort -u | wc -l)" = 1
screenshot sdk-tab-two-installed

# Deleting asks first, with Cancel the default: Return keeps the SDK, "Delete" removes it.
focusWindow "$MAIN"
tabTo "$MAIN" --role "push button" --name "Delete Lumora 8.0.0" || failWith "Tab never reached \"Delete Lumora 8.0.0\""
pressKey Return
waitWidget 20 "Confirm delete" --role "push button" --name "Delete" || failWith "expected the delete question"
question=$(windowTexts "Confirm delete" | paste -sd ' ')
expect "the delete question naming the SDK and the space freed (got \"$question\")" \
  grep -qE "Delete Lumora 8\.0\.0\? This frees [0-9.]+ [kMG]?B of disk space\." <<<"$question"
answerByKeyboard "Confirm delete" Return
sleep 1
expect "Return (Cancel) keeping 8.0.0" test -f "${sdk80}bin/version.txt"
focusWindow "$MAIN"
tabTo "$MAIN" --role "push button" --name "Delete Lumora 8.0.0" || failWith "Tab never reached \"Delete Lumora 8.0.0\" again"
pressKey Return
waitWidget 20 "Confirm delete" --role "push button" --name "Delete" || failWith "expected the delete question again"
focusWindow "Confirm delete"
tabTo "Confirm delete" --role "push button" --name "Delete" || failWith "Tab never reached \"Delete\" in the question"
pressKey Return
waitFor 30 test ! -e "$sdk80" || failWith "\"Delete\" did not delete 8.0.0"
expect "the deleted version remembered" waitFor 10 iniIs sdk-deleted-version 8.0.0
expect "the 8.0.0 row offering its download again" waitWidget 20 "$MAIN" --role "push button" --name "Download Lumora 8.0.0"

# ---- The Devices tab: Ctrl+Page Down from the tab strip; its groups show. (Keyboard access inside the
# groups and rows is checked with the Devices tab's own work.)
focusWindow "$MAIN"
pressKey ctrl+Page_Down
expect "the Devices tab chosen by keyboard" waitWidget 30 "$MAIN" --role label --name "Wearables \\(.*\\)"
screenshot devices-tab-keyboard
pressKey ctrl+Page_Up
waitWidget 20 "$MAIN" --role "push button" --name "Current SDK" || failWith "Ctrl+Page Up did not return to the SDK tab"

# ---- Preferences (Ctrl+,): named controls, Escape closes without saving.
preferences=$(for key in install-sdk-updates sdk-update device-update download-location; do iniValue $key; done)
keyIn "$MAIN" ctrl+comma
waitWidget 20 "$SETTINGS" --role "push button" --name OK || failWith "Ctrl+, did not open \"$SETTINGS\""
expect "a name on every control of the preferences" noUnnamed "$SETTINGS"
screenshot preferences-1x
keyIn "$SETTINGS" Escape
waitFor 20 noShowingWindow "$SETTINGS" || failWith "Escape did not close \"$SETTINGS\""
expect "Escape changing nothing" test \
  "$(for key in install-sdk-updates sdk-update device-update download-location; do iniValue $key; done)" = "$preferences"

# ---- About (File > About): a Close button; Escape closes it, and so does Return.
keyIn "$MAIN" alt+f
waitWidget 10 "$MAIN" --role "menu item" --name "About" || failWith "expected the File menu"
pressKey Return
waitWidget 20 "About" --role "push button" --name "Close" || failWith "expected the About window with a Close button"
screenshot about
keyIn "About" Escape
waitFor 20 noShowingWindow "About" || failWith "Escape did not close the About window"
keyIn "$MAIN" alt+f
waitWidget 10 "$MAIN" --role "menu item" --name "About" || failWith "expected the File menu again"
pressKey Return
waitWidget 20 "About" --role "push button" --name "Close" || failWith "expected the About window again"
keyIn "About" Return
waitFor 20 noShowingWindow "About" || failWith "Return did not close the About window"

# ---- F1: the manual page in the browser.
keyIn "$MAIN" F1
expect "F1 opening the manual page" waitFor 20 grep -q "$SERVICE_ROOT/production/developer/lumora/sdk/" "$ARTIFACTS/opened.txt"

# ---- Ctrl+Q ends the program; it starts again at twice the scale, then in a dark theme, for screenshots.
keyIn "$MAIN" ctrl+q
waitFor 30 programEnded || failWith "Ctrl+Q did not end the program"

# startAgain: the signed-in user's next start, found by window titles alone (at twice the scale the window
# system and the accessibility tree measure windows differently); the prerelease announcement is answered
# with Return.
startAgain() {
  startProgram
  waitFor 60 showingWindow "$MAIN" || failWith "expected the main window"
  waitFor 60 showingWindow Info || failWith "expected the prerelease announcement"
  sleep 1
  screenshot "announcement-$1"
  keyIn Info Return
  waitFor 20 noShowingWindow Info || failWith "Return did not answer the announcement"
  sleep 2
}
GDK_SCALE=2 startAgain 2x
expect "the deleted 8.0.0 not downloaded again" test ! -e "$sdk80"
screenshot sdk-tab-2x
keyIn "$MAIN" ctrl+comma
waitFor 20 showingWindow "$SETTINGS" || failWith "Ctrl+, did not open \"$SETTINGS\" at 2x"
sleep 1
screenshot preferences-2x
keyIn "$SETTINGS" Escape
waitFor 20 noShowingWindow "$SETTINGS" || failWith "Escape did not close \"$SETTINGS\" at 2x"
keyIn "$MAIN" ctrl+Page_Down
sleep 2
screenshot devices-tab-2x
keyIn "$MAIN" ctrl+q
waitFor 30 programEnded || failWith "Ctrl+Q did not end the program at 2x"

GTK_THEME=Adwaita:dark startAgain dark
waitWidget 30 "$MAIN" --role "push button" --name "Current SDK" || failWith "expected the SDK rows"
screenshot sdk-tab-dark
keyIn "$MAIN" ctrl+Page_Down
expect "the Devices tab in the dark theme" waitWidget 30 "$MAIN" --role label --name "Wearables \\(.*\\)"
screenshot devices-tab-dark
keyIn "$MAIN" ctrl+Page_Up

# ---- Log-out by keyboard: Return answers Cancel (the default), then Tab to OK and Return.
openLogoutByKeyboard() {
  keyIn "$MAIN" alt+f
  waitWidget 10 "$MAIN" --role "menu item" --name "Logout" || failWith "expected the File menu"
  pressKey l
  waitWidget 20 "Confirm log out" --role "push button" --name OK || failWith "expected the log-out question"
}
openLogoutByKeyboard
answerByKeyboard "Confirm log out" Return
programRunning || fail "Return (Cancel) in the log-out question ended the program"
keyringHas accessToken || fail "Return (Cancel) in the log-out question removed the credentials"
openLogoutByKeyboard
focusWindow "Confirm log out"
tabTo "Confirm log out" --role "push button" --name OK || failWith "Tab never reached OK in the log-out question"
pressKey Return
waitFor 30 programEnded || failWith "the program still runs after the log-out"
expect "the credentials gone after the log-out" bash -c '! secret-tool lookup service Tarvex.Lumora.SdkManager.accessToken user ""'

# ---- A quiet console: the toolkit and the accessibility bridge had nothing to complain about. (The screen
# reader's questions about the buttons of a dialog just closed used to print a burst of them.)
grep -n "CRITICAL" "$ARTIFACTS/sdkmanager.out" >"$ARTIFACTS/critical.txt" || true
expect "no CRITICAL line in the program's output ($(wc -l <"$ARTIFACTS/critical.txt") found, see critical.txt)" \
  test ! -s "$ARTIFACTS/critical.txt"

finishChecks
