#!/usr/bin/env bash
# Self-update with the installed program against the local services offering 1.0.17: the program downloads
# the signed build, says it will restart, restarts with --update, installs behind the "Updating" window and
# restarts into the new build, whose first start removes the old executable. A build altered after the
# download is refused with the "Update Error" message and the installation stays as it was.
source "$(dirname "$0")/lib.sh"
[ -n "${DISPLAY:-}" ] || fail "needs the test runner's display"

work=$(mktemp -d /tmp/sdkmanager-self-update.XXXXXX)
services=""
cleanup() {
  stopPrograms
  if [ -n "$services" ]; then kill "$services" 2>/dev/null || true; wait "$services" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Every process running a program of one of this test's installations (relaunches are not our children).
# One find, not a readlink per process: the machine may be busy with hundreds of them. Processes that end
# during the search make find report an error, which says nothing about ours.
programPids() {
  { find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$work/install-*/bin/*" 2>/dev/null || true; } | cut -d/ -f3
}
stopPrograms() {
  local pid
  for pid in $(programPids); do kill "$pid" 2>/dev/null || true; done
}
programRuns() { [ -n "$(programPids)" ]; }
# The process has ended (a child of this script stays a zombie until it is waited for).
ended() { [ ! -e "/proc/$1" ] || [ "$(awk '/^State:/ {print $2}' "/proc/$1/status" 2>/dev/null)" = Z ]; }
noProgramRuns() { [ -z "$(programPids)" ]; }

# A program of the installation runs with the update switch.
runsWithUpdateSwitch() {
  local pid arguments
  for pid in $(programPids); do
    arguments=$(tr "\\0" "\\n" 2>/dev/null <"/proc/$pid/cmdline") || continue
    grep -qx -- "--update" <<<"$arguments" && return 0
  done
  return 1
}

# Answers the message box with this caption by a key (Return: its default button, Escape: Cancel).
answer() {
  local caption=$1 key=$2 window
  waitFor 60 windowNamed "^$caption\$" || fail "no \"$caption\" message"
  window=$(windowNamed "^$caption\$")
  window=${window%%$'\n'*}
  screenshot "$(tr ' ' - <<<"$caption")"
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool key --clearmodifiers "$key"
  waitFor 20 windowGone "^$caption\$" "$window" || fail "the \"$caption\" message did not close"
}
noWindow() { ! windowNamed "$1" >/dev/null 2>&1; }
# windowGone NAME ID: that window is no longer shown (another one of the same name may be).
windowGone() { ! windowNamed "$1" 2>/dev/null | grep -qx "$2"; }

control() { curl -sf -X POST -H "Content-Type: application/json" -d "$2" "$root/__control/$1" >/dev/null; }

# The new build: the installed program and its shared data, marked so the test can tell it apart.
payload="$work/payload"
mkdir -p "$payload/bin" "$payload/share"
cp -a "$SDKMANAGER" "$payload/bin/"
cp -a "$PREFIX/share/sdkmanager" "$payload/share/"
echo "1.0.17" >"$payload/share/sdkmanager/update-marker.txt"

"$PREFIX/bin/sdkmanager-localservices" --port 0 --offer-update 1.0.17 --update-from "$payload" --log "$work/requests.jsonl" \
  >"$work/services.out" 2>"$work/services.err" &
services=$!
waitFor 30 grep -q "listening on" "$work/services.out" || fail "the local services did not start"
root=$(sed -n 's/^listening on //p;T;q' "$work/services.out")
export SDKMANAGER_SERVICE_ROOT="$root"
archive=lumora-sdk-manager-1.0.17-linux.zip

# A copy of the installation that the update may replace.
newInstallation() {
  local prefix="$work/install-$1"
  cp -a "$PREFIX" "$prefix"
  echo "$prefix"
}

# ---- A signed build is downloaded, installed after a restart, and the program restarts into it.
prefix=$(newInstallation good)
original=$(stat -c %i "$prefix/bin/sdkmanager")
"$prefix/bin/sdkmanager" &
first=$!
# With the default preference (0) the program informs, then downloads at once.
answer "Info" Return
waitFor 60 test -f "$prefix/new/$archive" || fail "the build was not staged in \"new\""
test -f "$prefix/new/.$archive.sig" || fail "the signature was not staged beside the build"
# The following starts must not be offered the same build again.
control offer-update '{"version":"1.0.16"}'
answer "Info" Return # "The SDK Manager will be restarted to install the update."
waitFor 60 ended $first || fail "the program did not end after starting its successor"
wait $first || true

waitFor 30 windowNamed "^Updating\$" || fail "no \"Updating\" window after the restart"
screenshot updating
waitFor 10 runsWithUpdateSwitch || fail "the program was not restarted with --update"
waitFor 60 test ! -d "$prefix/new" || fail "the staged build was not installed"
waitFor 30 noWindow "^Updating\$" || fail "the \"Updating\" window stayed"

test -f "$prefix/share/sdkmanager/update-marker.txt" || fail "the new build's shared data is not installed"
[ "$(stat -c %i "$prefix/bin/sdkmanager")" != "$original" ] || fail "the executable was not replaced"
[ "$(stat -c %a "$prefix/bin/sdkmanager")" = 755 ] || fail "the new executable is not 0755"
# The new build starts and, on this first start, removes the executable the installation moved aside.
waitFor 60 windowNamed "^Lumora" || fail "the new build shows no window"
waitFor 20 test ! -e "$prefix/bin/old_executable" || fail "old_executable was not removed at the next start"
pids=($(programPids))
[ ${#pids[@]} = 1 ] || fail "expected one running program, found ${#pids[@]}"
[ "$(readlink "/proc/${pids[0]}/exe")" = "$prefix/bin/sdkmanager" ] || fail "the running program is not the new build"
screenshot new-build-running
stopPrograms
waitFor 20 noProgramRuns || fail "the program did not end"

# The preference "ask first" (any value but 0), as the wizard or the settings window store it.
askFirst() {
  mkdir -p "$HOME/.Tarvex/Lumora"
  echo "install-sdk-updates=1" >>"$HOME/.Tarvex/Lumora/sdkmanager-config.ini"
}
# requests PATTERN: how many requests for a path matching the pattern the services have received.
requests() { grep -c "$1" "$work/requests.jsonl" || true; }
moreRequests() { [ "$(requests "$1")" -gt "$2" ]; }

# ---- Asked first and declined: nothing is downloaded.
control offer-update '{"version":"1.0.17"}'
askFirst
prefix=$(newInstallation declined)
downloads=$(requests "sdk-manager/$archive")
"$prefix/bin/sdkmanager" &
first=$!
answer "Info" Escape # "An update to the SDK Manager is available. Would you like to update?"
test ! -e "$prefix/new" || fail "a declined update was downloaded"
[ "$(requests "sdk-manager/$archive")" = "$downloads" ] || fail "a declined update was requested"
programRuns || fail "the program ended after the update was declined"
stopPrograms
wait $first || true

# ---- Asked first and accepted, but the build is altered after the download: refused, nothing installed.
prefix=$(newInstallation tampered)
cp -a "$prefix/bin/sdkmanager" "$work/original-sdkmanager"
"$prefix/bin/sdkmanager" &
first=$!
answer "Info" Return # Yes
waitFor 60 test -f "$prefix/new/$archive" || fail "the build was not staged in \"new\""
printf 'x' >>"$prefix/new/$archive"
answer "Info" Return
waitFor 60 ended $first || fail "the program did not end after starting its successor"
wait $first || true

waitFor 30 windowNamed "^Updating\$" || fail "no \"Updating\" window after the restart"
checks=$(requests "sdk-manager.json")
# "Close" (Escape) continues with the ordinary start; "Update Manually" would open a browser.
answer "Update Error" Escape
waitFor 60 windowNamed "^Lumora" || fail "no ordinary start after the refused update"
screenshot ordinary-start-after-refusal
cmp -s "$prefix/bin/sdkmanager" "$work/original-sdkmanager" || fail "the executable changed"
test ! -e "$prefix/bin/old_executable" || fail "the executable was moved aside"
test ! -e "$prefix/share/sdkmanager/update-marker.txt" || fail "files of the refused build were installed"
test ! -e "$prefix/new" || fail "the refused build is still staged"
# The ordinary start checks again and is offered 1.0.17 again; a process that was installing an update
# ignores the offer until it ends.
waitFor 30 moreRequests "sdk-manager.json" "$checks" || fail "the ordinary start did not check for updates"
sleep 3
noWindow "^Info\$" || fail "the process that installed an update offered another one"
test ! -e "$prefix/new" || fail "the process that installed an update downloaded another one"
programRuns || fail "the program ended after the refused update"
echo PASS
