# Shared by the end-to-end scripts: paths of the installed program, screenshots, waiting.
set -euo pipefail
: "${SDKMANAGER_BUILD_DIR:?set by ctest}"
PREFIX="$SDKMANAGER_BUILD_DIR/stage"
SDKMANAGER="$PREFIX/bin/sdkmanager"
ARTIFACTS="${SDKMANAGER_ARTIFACTS:-$SDKMANAGER_BUILD_DIR/artifacts}/$(basename "$0" .sh)-$(date +%Y%m%d-%H%M%S)"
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
