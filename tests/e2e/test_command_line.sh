#!/usr/bin/env bash
# The command line and the single-instance rule, with the installed program.
source "$(dirname "$0")/lib.sh"
[ -n "${DISPLAY:-}" ] || fail "needs the test runner's display"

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
trap 'kill $first ${third:-} 2>/dev/null || true' EXIT
waitFor 30 windowNamed "Lumora" || fail "the first instance shows no window"
waitFor 10 xdotool search --onlyvisible --class LumoraOptionTest ||
  fail "--class did not reach the window"
xdotool search --onlyvisible --classname lumora-option-test >/dev/null || fail "--name did not reach the window"
screenshot first-instance

# A second start by the same user ends at once, silently.
timeout 20 "$SDKMANAGER" && true
status=$?
[ $status -ne 124 ] || fail "the second instance did not end"
kill -0 $first || fail "the first instance ended"

# With the update switch the check is skipped: the process keeps running.
"$SDKMANAGER" --update &
third=$!
sleep 3
kill -0 $third || fail "a start with --update ended"
screenshot with-update
echo PASS
