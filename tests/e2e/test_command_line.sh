#!/usr/bin/env bash
# The command line and the single-instance rule, with the installed program.
source "$(dirname "$0")/lib.sh"
# A session of its own: the program writes its settings and support log in that home, and the
# single-instance rule sees only the instances started here.
ownSession "$@"
# The program's requests go to services of this run, never to whatever listens on the default port.
startLocalServices

for switch in -h --help; do
  # Help needs no display, and asking for it is a successful run.
  out=$(DISPLAY= "$SDKMANAGER" "$switch" 2>&1) || fail "$switch: exit status $? (expected 0): $out"
  grep -q -- "-h, --help" <<<"$out" || fail "$switch: no help switch in: $out"
  grep -q "displays this help message" <<<"$out" || fail "$switch: no help description"
  grep -q -- "-u, --update" <<<"$out" || fail "$switch: no update switch"
  grep -q "performing an update" <<<"$out" || fail "$switch: no update description"
done

out=$("$SDKMANAGER" --bogus 2>&1) && fail "an unknown switch must end the process"
grep -q "Usage" <<<"$out" || fail "an unknown switch prints the usage"

# The toolkit's own options are the toolkit's: accepted, and they take effect (the window's class and name).
"$SDKMANAGER" --display "$DISPLAY" --class LumoraOptionTest --name lumora-option-test &
first=$!
trap 'kill $first ${second:-} ${third:-} 2>/dev/null || true' EXIT
waitFor 30 windowNamed "Lumora" || fail "the first instance shows no window"
waitFor 10 xdotool search --onlyvisible --class LumoraOptionTest ||
  fail "--class did not reach the window"
xdotool search --onlyvisible --classname lumora-option-test >/dev/null || fail "--name did not reach the window"
screenshot first-instance

# A second start by the same user ends at once, silently: no output, and no window of its own while it runs.
"$SDKMANAGER" >"$ARTIFACTS/second-instance.out" 2>&1 &
second=$!
secondWindows=""
end=$((SECONDS + 20))
while kill -0 $second 2>/dev/null && [ $SECONDS -lt $end ]; do
  secondWindows+=$(xdotool search --onlyvisible --pid $second 2>/dev/null || true)
  sleep 0.1
done
kill -0 $second 2>/dev/null && fail "the second instance did not end"
[ -z "$secondWindows" ] || fail "the second instance showed a window"
[ ! -s "$ARTIFACTS/second-instance.out" ] ||
  fail "the second instance was not silent: $(cat "$ARTIFACTS/second-instance.out")"
kill -0 $first || fail "the first instance ended"

# With the update switch the check is skipped: the process goes on to show a window of its own.
"$SDKMANAGER" --update &
third=$!
waitFor 30 xdotool search --onlyvisible --pid $third ||
  fail "a start with --update showed no window$(kill -0 $third 2>/dev/null || echo " (it ended)")"
kill -0 $third || fail "a start with --update ended"
screenshot with-update
echo PASS
