# Shared by the end-to-end scripts: paths of the installed program, screenshots, waiting.
set -euo pipefail
# SDKMANAGER_PREFIX names another installation to drive (scripts/run, the package test) instead of the
# build's staging folder; SDKMANAGER_RUN_DIR names the folder of this run's screenshots.
[ -n "${SDKMANAGER_PREFIX:-}" ] || : "${SDKMANAGER_BUILD_DIR:?set by ctest}"
PREFIX="${SDKMANAGER_PREFIX:-${SDKMANAGER_BUILD_DIR:-}/stage}"
SDKMANAGER="$PREFIX/bin/sdkmanager"
ARTIFACTS="${SDKMANAGER_RUN_DIR:-${SDKMANAGER_ARTIFACTS:-${SDKMANAGER_BUILD_DIR:-$PWD}/artifacts}/$(basename "$0" .sh)-$(date +%Y%m%d-%H%M%S)}"
mkdir -p "$ARTIFACTS"
step=0

fail() { echo "FAIL: $*" >&2; screenshot "failure" || true; exit 1; }

screenshot() {
  step=$((step + 1))
  import -window root "$ARTIFACTS/$(printf %02d "$step")-$1.png" 2>/dev/null
}

# waitFor SECONDS COMMAND...: polls the command until it succeeds.
waitFor() {
  local seconds=$1; shift
  local end=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

# neverWithin SECONDS COMMAND...: the command does not succeed during that time. For what must not follow a
# sign just seen (a request in a log, a window shown), never as a wait for something to happen.
neverWithin() { ! waitFor "$@"; }

windowNamed() { xdotool search --onlyvisible --name "$1"; }

# ---- A session of its own, the local services, and widgets found the way a user finds them ----------------

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SANDBOX="$E2E_DIR/../support/sandbox"

# ownSession "$@": runs the calling script again inside a throwaway desktop session of its own (HOME,
# display, D-Bus, keyring). Tests running alongside then cannot take its keyboard focus, cover its windows
# or share its keyring entries and single-instance lock. Call it right after sourcing this file.
ownSession() {
  if [ -n "${SDKMANAGER_E2E_OWN_SESSION:-}" ]; then
    # GTK tells the accessibility bus about its widgets only when this is unset; the scripts find
    # buttons, fields and texts there.
    unset NO_AT_BRIDGE GTK_A11Y
    return 0
  fi
  echo "Screenshots of every step: $ARTIFACTS"
  SDKMANAGER_E2E_OWN_SESSION=1 SDKMANAGER_RUN_DIR="$ARTIFACTS" SDKMANAGER_SANDBOX_INNER= SDKMANAGER_SANDBOX_DIR= \
    exec "$SANDBOX" "$0" "$@"
}

# failWith MESSAGE: like fail, and also keeps the widget trees of every window for the report.
failWith() {
  ui windows >"$ARTIFACTS/windows-at-failure.txt" 2>&1 || true
  ui dump >"$ARTIFACTS/widgets-at-failure.txt" 2>&1 || true
  fail "$* (widget trees: $ARTIFACTS/widgets-at-failure.txt)"
}

# startLocalServices [OPTIONS...]: the local services (SDKMANAGER_LOCALSERVICES, default: the installation's)
# on a free port; sets SERVICE_ROOT and points the program at it. Their request log (secrets masked) goes to
# the run's folder.
startLocalServices() {
  local out="$ARTIFACTS/localservices.out"
  "${SDKMANAGER_LOCALSERVICES:-$PREFIX/bin/sdkmanager-localservices}" --port 0 --log "$ARTIFACTS/requests.jsonl" "$@" \
    >"$out" 2>"$ARTIFACTS/localservices.err" &
  SERVICES_PID=$!
  waitFor 30 grep -q "^listening on " "$out" ||
    fail "the local services did not start: $(cat "$ARTIFACTS/localservices.err")"
  SERVICE_ROOT=$(sed -n 's/^listening on //p' "$out" | head -n1)
  export SDKMANAGER_SERVICE_ROOT="$SERVICE_ROOT"
}

# servicesControl NAME JSON: one of the local services' test controls.
servicesControl() {
  curl -sf -X POST -H "Content-Type: application/json" -d "$2" "$SERVICE_ROOT/__control/$1" >/dev/null
}

# startProgram [ARGUMENTS...]: the installed program in the background; its output goes to the run's folder.
startProgram() {
  "$SDKMANAGER" "$@" >>"$ARTIFACTS/sdkmanager.out" 2>&1 &
  PROGRAM_PID=$!
}
programRunning() { kill -0 "$PROGRAM_PID" 2>/dev/null; }
programEnded() { ! programRunning; }

# ui COMMAND [WINDOW] [FILTERS...]: the accessibility tree of the showing windows (see accessible.py).
ui() { "$E2E_DIR/accessible.py" "$@"; }

# The widget functions below name a window by its whole title as the window system shows it (a regular
# expression), find it with xdotool, and look inside it through the accessibility tree.

# windowTitles: the titles of the showing top-level windows, one per line.
windowTitles() {
  local id
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    xdotool getwindowname "$id" 2>/dev/null || true
  done
}
# showingWindow TITLE: a window with this title shows.
showingWindow() { windowTitles | grep -qxE -- "$1"; }
noShowingWindow() { ! showingWindow "$1"; }

# xWindow TITLE: the id of the newest showing window with this title.
xWindow() {
  local id found=""
  for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    if xdotool getwindowname "$id" 2>/dev/null | grep -qxE -- "$1"; then found=$id; fi
  done
  echo "$found"
}

# inWindow TITLE COMMAND [FILTERS...]: runs accessible.py on that window. Sets WINDOW_OUT (its output),
# WINDOW_ID, WINDOW_X and WINDOW_Y; call it outside $(...) so that they reach the caller.
inWindow() {
  local title=$1 command=$2 X Y WIDTH HEIGHT SCREEN WINDOW
  shift 2
  WINDOW_OUT=""
  WINDOW_ID=$(xWindow "$title")
  [ -n "$WINDOW_ID" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$WINDOW_ID")"
  WINDOW_X=$X WINDOW_Y=$Y
  WINDOW_OUT=$(ui "$command" "$title" --size "${WIDTH}x${HEIGHT}" "$@")
}

# widgetBox TITLE [FILTERS...]: "x y width height" of the widget on the screen.
widgetBox() {
  local x y w h
  inWindow "$1" find --relative "${@:2}" || return 1
  read -r x y w h <<<"$WINDOW_OUT"
  echo "$((WINDOW_X + x)) $((WINDOW_Y + y)) $w $h"
}

# waitWidget SECONDS TITLE [FILTERS...]: waits until such a widget shows.
waitWidget() {
  local seconds=$1; shift
  waitFor "$seconds" widgetBox "$@"
}

# click TITLE [FILTERS...]: brings the window to the front (without a window manager a dialog may lie under
# its parent), moves the pointer to the middle of the widget and clicks it. A window that has just opened
# may still be moving: the widget must be found at the same place twice.
click() {
  local x y w h
  WINDOW_ID=$(xWindow "$1")
  [ -n "$WINDOW_ID" ] || return 1
  xdotool windowraise "$WINDOW_ID" 2>/dev/null || true
  inWindow "$1" find --relative --stable "${@:2}" || return 1
  read -r x y w h <<<"$WINDOW_OUT"
  xdotool mousemove --sync $((WINDOW_X + x + w / 2)) $((WINDOW_Y + y + h / 2)) click 1
}

# focusWindow TITLE: brings the window to the front and gives it the keyboard.
focusWindow() {
  local id
  id=$(xWindow "$1")
  [ -n "$id" ] || return 1
  xdotool windowraise "$id" windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
}

# typeText TEXT: types into whatever has the keyboard focus, key by key.
typeText() { xdotool type --delay 25 -- "$1"; }
pressKey() { xdotool key --clearmodifiers "$@"; }

# windowTexts TITLE: every label of the window, one per line (for a message box: its text).
windowTexts() { inWindow "$1" names --role label && echo "$WINDOW_OUT"; }

# widgetHasState STATE TITLE [FILTERS...]: the first matching widget has the state (checked, sensitive...).
widgetHasState() {
  local state=$1; shift
  inWindow "$1" states "${@:2}" && tr ' ' '\n' <<<"$WINDOW_OUT" | grep -qx "$state"
}

# Files the program keeps in the home folder.
configDir() { echo "$HOME/.Tarvex/Lumora"; }
# iniValue KEY: the value of a key of the configuration file, empty when absent.
iniValue() { sed -n "s/^$1=//p" "$(configDir)/sdkmanager-config.ini" 2>/dev/null | head -n1; }
# iniIs KEY VALUE: the settings file holds VALUE under KEY (for waitFor: the program writes it a moment later).
iniIs() { [ "$(iniValue "$1")" = "$2" ]; }
iniHasKey() { grep -q "^$1=" "$(configDir)/sdkmanager-config.ini" 2>/dev/null; }
# cfgFile NAME: the content of one of the ".cfg" files.
cfgFile() { cat "$(configDir)/$1" 2>/dev/null; }

# keyringHas NAME: the session keyring holds the secret "Tarvex.Lumora.SdkManager.NAME" (not printed).
keyringHas() { [ -n "$(secret-tool lookup service "Tarvex.Lumora.SdkManager.$1" user "" 2>/dev/null)" ]; }

# expect WHAT COMMAND...: a check whose failure does not stop the run: the problem is reported at once with
# a screenshot, the run goes on to the next steps, and finishChecks fails the script at its end. EXPECTED
# tells whether the last check held.
PROBLEMS=()
expect() {
  local what=$1; shift
  EXPECTED=1
  "$@" >/dev/null 2>&1 && return 0
  EXPECTED=0
  PROBLEMS+=("$what")
  echo "PROBLEM: expected $what" >&2
  screenshot "problem"
  ui dump >>"$ARTIFACTS/widgets-at-problems.txt" 2>&1 || true
}
finishChecks() {
  if [ ${#PROBLEMS[@]} -gt 0 ]; then
    printf 'FAIL: expected %s\n' "${PROBLEMS[@]}" >&2
    echo "Screenshots: $ARTIFACTS" >&2
    exit 1
  fi
  echo "PASS (screenshots: $ARTIFACTS)"
}

# ---- The keyboard alone: the focus is found in the accessibility tree, keys go to the focused window ----

# focused TITLE [FILTERS...]: the first matching widget has the keyboard focus.
focused() { widgetHasState focused "$@"; }

# tabTo TITLE [FILTERS...]: presses Tab (30 times at most) until the matching widget has the focus.
tabTo() {
  local i
  for i in $(seq 30); do
    focused "$@" && return 0
    pressKey Tab
    sleep 0.2
  done
  focused "$@"
}

# keyIn TITLE KEY...: gives the window the keyboard, as a window manager does for a window that opens, and
# presses the keys there.
keyIn() {
  local title=$1; shift
  focusWindow "$title" || return 1
  pressKey "$@"
}
