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

# waitWidget SECONDS WINDOW [FILTERS...]: waits until such a widget shows.
waitWidget() {
  local seconds=$1; shift
  waitFor "$seconds" ui find "$@"
}

# click WINDOW [FILTERS...]: moves the pointer to the middle of the widget and clicks it.
click() {
  local box x y w h
  box=$(ui find "$@") || return 1
  read -r x y w h <<<"$box"
  xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
}

# typeText TEXT: types into whatever has the keyboard focus, key by key.
typeText() { xdotool type --delay 25 -- "$1"; }
pressKey() { xdotool key --clearmodifiers "$@"; }

# showingWindow REGEX: a window with this whole title shows.
showingWindow() { ui windows | cut -f2 | grep -qxE -- "$1"; }
noShowingWindow() { ! showingWindow "$1"; }

# windowTexts WINDOW: every label of the window, one per line (message boxes: the caption's text).
windowTexts() { ui names "$1" --role label; }

# widgetHasState STATE WINDOW [FILTERS...]: the first matching widget has the state (checked, sensitive...).
widgetHasState() {
  local state=$1; shift
  ui states "$@" | tr ' ' '\n' | grep -qx "$state"
}

# Files the program keeps in the home folder.
configDir() { echo "$HOME/.Tarvex/Lumora"; }
# iniValue KEY: the value of a key of the configuration file, empty when absent.
iniValue() { sed -n "s/^$1=//p" "$(configDir)/sdkmanager-config.ini" 2>/dev/null | head -n1; }
iniHasKey() { grep -q "^$1=" "$(configDir)/sdkmanager-config.ini" 2>/dev/null; }
# cfgFile NAME: the content of one of the ".cfg" files.
cfgFile() { cat "$(configDir)/$1" 2>/dev/null; }

# keyringHas NAME: the session keyring holds the secret "Tarvex.Lumora.SdkManager.NAME" (not printed).
keyringHas() { [ -n "$(secret-tool lookup service "Tarvex.Lumora.SdkManager.$1" user "" 2>/dev/null)" ]; }
