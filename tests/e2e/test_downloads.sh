#!/usr/bin/env bash
# Downloads a user can watch and control, with a 100 MB SDK archive that the local services send slowly:
# the row's figures move while it downloads; Ctrl+Q asks first and "Keep Downloading" keeps it; Cancel
# leaves no SDK folder and only the resumable partial; after a kill -9 mid-download the next start asks only
# for the rest (the request log shows the range); "Quit" during a download cancels it cleanly.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/journey.sh"
ownSession "$@"

ARCHIVE=lumora-sdk-lin-8.1.1.zip
ARCHIVE_PATH=/production/developer/downloads/lumora/sdks/$ARCHIVE
# A temporary folder of this run's own: the program keeps its partial downloads there.
TMPDIR="$ARTIFACTS/tmp"
mkdir -p "$TMPDIR"
export TMPDIR
PARTIALS="$TMPDIR/sdkmanager-$(id -u)"

startLocalServices --sdk-size 104857600
# One megabyte a second for every request of the archive: the whole would take nearly two minutes.
servicesControl fault "{\"path\":\"$ARCHIVE_PATH\",\"kind\":\"drip\",\"bytesPerSecond\":1000000,\"count\":-1}" ||
  fail "the local services refused the drip"

# answerNotices SECONDS TITLE...: closes the notices of a start (the automatic downloads, announcements) until
# one of each title given has been closed; an error box is a problem, and so is a notice missing at the end.
answerNotices() {
  local end=$(($SECONDS + $1)) titles title waiting=("${@:2}")
  while [ ${#waiting[@]} -gt 0 ]; do
    [ $SECONDS -lt $end ] || failWith "expected the notices: ${waiting[*]}"
    titles=$(windowTitles)
    if grep -qx "Error" <<<"$titles"; then
      dismissMessage Error OK
      expect "no error message (got \"$MESSAGE\")" false
    fi
    for title in Info "Devices Downloaded"; do
      grep -qx "$title" <<<"$titles" || continue
      dismissMessage "$title" OK
      local left=()
      for each in "${waiting[@]}"; do [ "$each" = "$title" ] || left+=("$each"); done
      waiting=("${left[@]}")
      continue 2
    done
    sleep 0.3
  done
}

# progressLine: the figures of the downloading row ("18 of 104 MB, 1.0 MB/s, 86 s left").
progressLine() {
  inWindow "$MAIN" names --role label || return 1
  grep -E '^[0-9.]+( kB| MB)? of 10[0-9](\.[0-9])? MB' <<<"$WINDOW_OUT" | head -n1
}
hasProgressLine() { [ -n "$(progressLine)" ]; }
# partialsOnly: nothing but a resumable partial and its description among the temporary downloads.
partialsOnly() {
  local name
  for name in $(ls -A "$PARTIALS" 2>/dev/null); do
    case "$name" in *.part | *.part.info) ;; *) return 1 ;; esac
  done
}
partialSize() { stat -c %s "$PARTIALS"/*.part 2>/dev/null | sort -n | tail -n1; }
# partialPast BYTES: the partial download holds more than that many bytes.
partialPast() { local size; size=$(partialSize); [ -n "$size" ] && [ "$size" -gt "$1" ]; }
noSdkFolder() { [ ! -e "$(newestSdkFolder)" ] && ! ls -A "$(downloadLocation)Sdks" 2>/dev/null | grep -q '^\.'; }
# rangeAsked: the request log shows a GET of the archive asking for the rest from a byte past the first.
rangeAsked() {
  grep -F "$ARCHIVE_PATH" "$ARTIFACTS/requests.jsonl" | grep -F '"GET"' |
    grep -qE '"range" *: *"bytes=[1-9][0-9]*-"'
}

# ---- The first start downloads the newest SDK by itself; its row shows figures that move.
firstStart 0 0 0
answerNotices 60 Info "Devices Downloaded"
# Wide enough for the column of figures and Cancel buttons beside the table.
widenMain() { xdotool windowsize "$(xWindow "$MAIN")" 1180 520; }
widenMain
waitFor 60 hasProgressLine || failWith "expected the figures of the SDK download in its row"
first=$(progressLine)
screenshot downloading
second=""
progressMoved() { second=$(progressLine) && [ -n "$second" ] && [ "$second" != "$first" ]; }
waitFor 10 progressMoved || true
echo "progress: \"$first\" then \"$second\"" >>"$ARTIFACTS/messages.txt"
expect "the figures to move (\"$first\", then \"$second\")" test -n "$second" -a "$first" != "$second"

# ---- Ctrl+Q asks; Keep Downloading keeps the program and the download.
keyIn "$MAIN" ctrl+q
waitWidget 20 Quit --role "push button" --name "Keep Downloading" || failWith "Ctrl+Q did not ask during a download"
windowTexts Quit | grep -q "A download is in progress. Quit and cancel it?" ||
  expect "the quit question's text" false
screenshot quit-question
click Quit --role "push button" --name "Keep Downloading"
waitFor 20 noShowingWindow Quit || failWith "the question stayed open"
expect "the program still running" programRunning
expect "the download still running" waitFor 10 hasProgressLine

# ---- Cancel: no SDK folder, no staging folder; only the resumable partial stays.
click "$MAIN" --role "push button" --name "Cancel $NEWEST_SDK" || failWith "no Cancel button in the downloading row"
noProgressLine() { ! hasProgressLine; }
expect "the row back to its download button" waitFor 20 widgetBox "$MAIN" --role "push button" --name "Download $NEWEST_SDK"
expect "no figures after the cancel" noProgressLine
screenshot cancelled
expect "no SDK folder after the cancel" noSdkFolder
expect "only the resumable partial among the temporary downloads" partialsOnly
expect "a resumable partial" test -n "$(partialSize)"
expect "no error box for a cancel" noShowingWindow Error

# ---- Download again, then kill -9 in the middle.
before=$(partialSize)
click "$MAIN" --role "push button" --name "Download $NEWEST_SDK" || failWith "could not press Download"
waitFor 30 hasProgressLine || failWith "expected the download to go on"
# A megabyte more on disk (a second of the drip) before the kill, so there is something new to keep.
waitFor 30 partialPast $((${before:-0} + 1000000)) || failWith "the partial download did not grow"
kill -9 "$PROGRAM_PID"
waitFor 20 programEnded || fail "the program survived kill -9"
kept=$(partialSize)
[ -n "$kept" ] && [ "$kept" -gt 0 ] || fail "expected the partial download kept after kill -9"
echo "kept after kill -9: $kept bytes" >>"$ARTIFACTS/messages.txt"

# ---- The next start downloads the SDK again by itself and asks only for the rest.
startProgram
waitMainWindow
answerNotices 60 Info
widenMain
expect "the next start asking for the rest of the archive (request log: requests.jsonl)" waitFor 60 rangeAsked
expect "the figures again after the restart" waitFor 30 hasProgressLine
screenshot resumed
# Some of the rest arrives before the quit.
waitFor 30 partialPast $((kept + 1000000)) || failWith "the resumed download did not add to the partial"

# ---- Quit during the download cancels it: the program ends, only the partial stays.
keyIn "$MAIN" ctrl+q
waitWidget 20 Quit --role "push button" --name "Quit" || failWith "Ctrl+Q did not ask after the restart"
click Quit --role "push button" --name "Quit"
waitFor 30 programEnded || failWith "the program did not end after Quit"
expect "no SDK folder after Quit" noSdkFolder
expect "only the resumable partial after Quit" partialsOnly
expect "the partial grown past what the kill left" test "$(partialSize)" -gt "$kept"
expect "one partial download only" test "$(ls "$PARTIALS" | grep -c '\.part$')" = 1

finishChecks
