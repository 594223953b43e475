#!/usr/bin/env bash
# Self-update with the installed program against the local services offering 1.0.17: the program says it
# downloads the signed build, says it will restart, restarts with --update, installs behind the "Updating"
# window and restarts into the new build, whose first start removes the old executable. Asked first, a
# declined offer downloads nothing. A build altered after the download is refused when it is installed, with
# the "Update Error" message; the installation stays as it was, and the ordinary start that follows a refused
# installation offers nothing more. Then the site stops publishing signatures: the program, built with a key,
# refuses the build at the download, and a local build configured without a key (built here, the program
# only) installs it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/journey.sh"
ownSession "$@"

work=$(mktemp -d /tmp/sdkmanager-self-update.XXXXXX)
trap 'stopPrograms; rm -rf "$work"' EXIT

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
noProgramRuns() { [ -z "$(programPids)" ]; }
# The process has ended (a child of this script stays a zombie until it is waited for).
ended() { [ ! -e "/proc/$1" ] || [ "$(awk '/^State:/ {print $2}' "/proc/$1/status" 2>/dev/null)" = Z ]; }

# A program of the installation runs with the update switch.
runsWithUpdateSwitch() {
  local pid arguments
  for pid in $(programPids); do
    arguments=$(tr "\\0" "\\n" 2>/dev/null <"/proc/$pid/cmdline") || continue
    grep -qx -- "--update" <<<"$arguments" && return 0
  done
  return 1
}

windowIds() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null; }
noWindow() { [ -z "$(windowIds "$1")" ]; }
# windowGone TITLE ID: that window no longer shows (another one with the same title may).
windowGone() { ! windowIds "$1" | grep -qx "$2"; }

# answer TITLE BUTTON TEXT: the message box with this title says TEXT (white space runs read as one blank);
# press the button. Messages can follow each other with the same title, so the one answered is told apart by
# its window.
# messageSays TITLE TEXT: a message box with this title shows and says TEXT.
messageSays() { [ -n "$(windowIds "$1")" ] && [ "$(windowTexts "$1" | paste -sd ' ')" = "$2" ]; }

answer() {
  local title=$1 button=$2 expected=$3 window text
  waitFor 60 windowIds "$title" || fail "no \"$title\" message; expected: $expected"
  window=$(windowIds "$title")
  window=${window%%$'\n'*}
  waitFor 20 windowTexts "$title" || fail "cannot read the \"$title\" message"
  text=$(windowTexts "$title" | paste -sd ' ')
  [ "$text" = "$expected" ] || fail "the \"$title\" message says \"$text\"; expected \"$expected\""
  screenshot "$(tr -c 'a-zA-Z0-9\n' - <<<"$title")"
  click "$title" --role "push button" --name "$button" || fail "no \"$button\" button in \"$title\""
  waitFor 20 windowGone "$title" "$window" || fail "the \"$title\" message stayed after \"$button\""
}

# requests TEXT: how many requests naming this text the services have received.
requests() { grep -c -- "$1" "$ARTIFACTS/requests.jsonl" || true; }
moreRequests() { [ "$(requests "$1")" -gt "$2" ]; }
# answered TEXT: how many requests naming this text the program has seen answered (its support log).
answered() { grep -c -- "$1.* -> HTTP" "$(configDir)/logs/sdkmanager.log" 2>/dev/null || true; }
moreAnswered() { [ "$(answered "$1")" -gt "$2" ]; }

# The new build: the installed program, its web pages module and its shared data, marked so the test can
# tell it apart.
payload="$work/payload"
mkdir -p "$payload/bin" "$payload/lib" "$payload/share"
cp -a "$SDKMANAGER" "$payload/bin/"
cp -a "$PREFIX/lib/sdkmanager" "$payload/lib/"
cp -a "$PREFIX/share/sdkmanager" "$payload/share/"
echo "1.0.17" >"$payload/share/sdkmanager/update-marker.txt"
archive=lumora-sdk-manager-1.0.17-linux.zip

startLocalServices --offer-update 1.0.17 --update-from "$payload"

# The agreement counts as accepted, so no license dialog stands between the start and the update offer.
updated=$(curl -sf "$SERVICE_ROOT/production/developer/downloads/lumora/sdks/agreement.html" |
  sed -n 's/.*<p class="disclaimer">\(Updated[^<]*\)<.*/\1/p')
[ -n "$updated" ] || fail "the local services' agreement page has no \"Updated\" line"
mkdir -p "$(configDir)"
echo "agreement-hash=$(agreementFingerprint "$updated")" >>"$(configDir)/sdkmanager-config.ini"

# A copy of the installation that the update may replace.
newInstallation() {
  local prefix="$work/install-$1"
  cp -a "$PREFIX" "$prefix"
  echo "$prefix"
}

downloading="An update to the SDK Manager is being downloaded."
restarting="The SDK Manager will be restarted to install the update."
question="An update to the SDK Manager is available. Would you like to update?"

# ---- Preference 0 (the default): informed, downloaded, installed after a restart, restarted into.
prefix=$(newInstallation good)
original=$(stat -c %i "$prefix/bin/sdkmanager")
"$prefix/bin/sdkmanager" >>"$ARTIFACTS/sdkmanager.out" 2>&1 &
first=$!
answer Info OK "$downloading"
# The download runs behind the window; the restart message follows a staged and verified build.
waitFor 60 messageSays Info "$restarting" || fail "no restart message after the download"
test -f "$prefix/new/$archive" || fail "the build was not staged in \"new\""
test -f "$prefix/new/.$archive.sig" || fail "the signature was not staged beside the build"
# The following starts must not be offered the same build again.
servicesControl offer-update '{"version":"1.0.16"}'
answer Info OK "$restarting"
waitFor 60 ended "$first" || fail "the program did not end after starting its successor"
wait "$first" || true

waitFor 30 windowIds Updating || fail "no \"Updating\" window after the restart"
screenshot updating
waitFor 10 runsWithUpdateSwitch || fail "the program was not restarted with --update"
waitFor 60 test ! -d "$prefix/new" || fail "the staged build was not installed"
waitFor 30 noWindow Updating || fail "the \"Updating\" window stayed"

test -f "$prefix/share/sdkmanager/update-marker.txt" || fail "the new build's shared data is not installed"
[ "$(stat -c %i "$prefix/bin/sdkmanager")" != "$original" ] || fail "the executable was not replaced"
[ "$(stat -c %a "$prefix/bin/sdkmanager")" = 755 ] || fail "the new executable is not 0755"
# The new build starts and, on this first start, removes the executable the installation moved aside.
waitFor 60 windowIds "$WIZARD" || fail "the new build shows no window"
waitFor 20 test ! -e "$prefix/bin/old_executable" || fail "old_executable was not removed at the next start"
pids=($(programPids))
[ ${#pids[@]} = 1 ] || fail "expected one running program, found ${#pids[@]}"
[ "$(readlink "/proc/${pids[0]}/exe")" = "$prefix/bin/sdkmanager" ] || fail "the running program is not the new build"
screenshot new-build-running
stopPrograms
waitFor 20 noProgramRuns || fail "the program did not end"

# ---- Preference 1: asked first, declined: nothing is downloaded.
servicesControl offer-update '{"version":"1.0.17"}'
echo "install-sdk-updates=1" >>"$(configDir)/sdkmanager-config.ini"
prefix=$(newInstallation declined)
downloads=$(requests "sdk-manager/$archive")
"$prefix/bin/sdkmanager" >>"$ARTIFACTS/sdkmanager.out" 2>&1 &
first=$!
answer Info No "$question"
waitFor 30 windowIds "$WIZARD" || fail "no ordinary start after the update was declined"
test ! -e "$prefix/new" || fail "a declined update was downloaded"
[ "$(requests "sdk-manager/$archive")" = "$downloads" ] || fail "a declined update was requested"
programRuns || fail "the program ended after the update was declined"
stopPrograms
wait "$first" || true

# ---- Asked first and accepted, but the build is altered after the download: refused, nothing installed.
prefix=$(newInstallation tampered)
cp -a "$prefix/bin/sdkmanager" "$work/original-sdkmanager"
"$prefix/bin/sdkmanager" >>"$ARTIFACTS/sdkmanager.out" 2>&1 &
first=$!
answer Info Yes "$question"
waitFor 60 messageSays Info "$restarting" || fail "no restart message after the download"
test -f "$prefix/new/$archive" || fail "the build was not staged in \"new\""
printf 'x' >>"$prefix/new/$archive"
answer Info OK "$restarting"
waitFor 60 ended "$first" || fail "the program did not end after starting its successor"
wait "$first" || true

waitFor 30 windowIds Updating || fail "no \"Updating\" window after the restart"
checks=$(requests "sdk-manager.json")
answers=$(answered "sdk-manager.json")
# "Close" continues with the ordinary start; "Update Manually" would open a browser.
answer "Update Error" Close "Unable to update the SDK Manager. Please try again later, or you can install the \
update manually. Error code: 16777233"
waitFor 60 windowIds "$WIZARD" || fail "no ordinary start after the refused update"
screenshot ordinary-start-after-refusal
cmp -s "$prefix/bin/sdkmanager" "$work/original-sdkmanager" || fail "the executable changed"
test ! -e "$prefix/bin/old_executable" || fail "the executable was moved aside"
test ! -e "$prefix/share/sdkmanager/update-marker.txt" || fail "files of the refused build were installed"
test ! -e "$prefix/new" || fail "the refused build is still staged"
# The ordinary start checks again and is offered 1.0.17 again; a process that was installing an update
# ignores the offer until it ends.
waitFor 30 moreRequests "sdk-manager.json" "$checks" || fail "the ordinary start did not check for updates"
waitFor 30 moreAnswered "sdk-manager.json" "$answers" || fail "the ordinary start's update check got no answer"
neverWithin 2 windowIds Info || fail "the process that installed an update offered another one: $(windowTexts Info | paste -sd ' ')"
test ! -e "$prefix/new" || fail "the process that installed an update downloaded another one"
programRuns || fail "the program ended after the refused update"
stopPrograms
waitFor 20 noProgramRuns || fail "the program did not end"

# ---- From here on the site publishes no signatures, as the maker's does.
servicesControl status "{\"path\":\"/production/developer/downloads/lumora/sdk-manager/$archive.sig\",\"status\":404,\"count\":-1}"

# A build with a key refuses the offered build at once: nothing staged, no restart.
prefix=$(newInstallation unsigned)
"$prefix/bin/sdkmanager" >>"$ARTIFACTS/sdkmanager.out" 2>&1 &
first=$!
answer Info Yes "$question"
answer "Update Error" Close "Unable to update the SDK Manager. Please try again later, or you can install the \
update manually. Error code: 16777233"
test ! -e "$prefix/new" || fail "an unsigned build was staged"
noWindow Info || fail "an unsigned build was followed by: $(windowTexts Info | paste -sd ' ')"
runsWithUpdateSwitch && fail "the program restarted for an unsigned build"
programRuns || fail "the program ended after refusing an unsigned build"
stopPrograms
wait "$first" || true
waitFor 20 noProgramRuns || fail "the program did not end"

# A local build configured without a key (SDKMANAGER_UPDATE_PUBLIC_KEY=none) installs it. Only the program is
# built, in a build folder of its own kept beside the main one, so later runs rebuild only what changed.
[ -n "${SDKMANAGER_BUILD_DIR:-}" ] || fail "the keyless build needs SDKMANAGER_BUILD_DIR (set by ctest)"
source_dir=${SDKMANAGER_SOURCE_DIR:-$E2E_DIR/../..}
keyless_build="$SDKMANAGER_BUILD_DIR/keyless-update"
cache="$SDKMANAGER_BUILD_DIR/CMakeCache.txt"
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$cache")
launcher=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$cache")
# No optimisation and no debug information: this program only has to run once.
cmake -S "$source_dir" -B "$keyless_build" ${generator:+-G "$generator"} -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DSDKMANAGER_BUILD_TESTS=OFF -DSDKMANAGER_BUILD_BENCH=OFF \
  -DSDKMANAGER_SERVICES=local -DSDKMANAGER_UPDATE_PUBLIC_KEY=none ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"} \
  >"$ARTIFACTS/keyless-build.log" 2>&1 || fail "the keyless build does not configure (keyless-build.log)"
grep -q "No update key" "$ARTIFACTS/keyless-build.log" || fail "the keyless build was configured with a key"
cmake --build "$keyless_build" --target sdkmanager -j 2 >>"$ARTIFACTS/keyless-build.log" 2>&1 ||
  fail "the keyless build does not build (keyless-build.log)"

prefix=$(newInstallation keyless)
cp "$keyless_build/src/sdkmanager" "$prefix/bin/sdkmanager"
original=$(stat -c %i "$prefix/bin/sdkmanager")
signatureRequests=$(requests "$archive.sig")
"$prefix/bin/sdkmanager" >>"$ARTIFACTS/sdkmanager.out" 2>&1 &
first=$!
answer Info Yes "$question"
waitFor 60 test -f "$prefix/new/$archive" || fail "the keyless build did not stage the unsigned build"
test ! -e "$prefix/new/.$archive.sig" || fail "a signature was staged for the keyless build"
[ "$(requests "$archive.sig")" = "$signatureRequests" ] || fail "the keyless build asked for a signature"
servicesControl offer-update '{"version":"1.0.16"}'
answer Info OK "$restarting"
waitFor 60 ended "$first" || fail "the keyless program did not end after starting its successor"
wait "$first" || true
waitFor 30 windowIds Updating || fail "no \"Updating\" window after the keyless program restarted"
waitFor 60 test ! -d "$prefix/new" || fail "the unsigned build was not installed"
waitFor 30 noWindow Updating || fail "the \"Updating\" window stayed"
test -f "$prefix/share/sdkmanager/update-marker.txt" || fail "the unsigned build's shared data is not installed"
[ "$(stat -c %i "$prefix/bin/sdkmanager")" != "$original" ] || fail "the keyless executable was not replaced"
waitFor 60 windowIds "$WIZARD" || fail "the build installed by the keyless program shows no window"
screenshot keyless-build-updated
echo PASS
