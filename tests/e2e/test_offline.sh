#!/usr/bin/env bash
# A signed-in user starts the program while the services cannot be reached: the main window opens (not the
# wizard) with the installed SDK still current and the last good list marked as offline. With the services
# back, Retry brings the fresh list.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/journey.sh"
ownSession "$@"

startLocalServices
firstStart 0 0 0
answerStartupMessages 180
expect "the new SDK shown as current" waitWidget 60 "$MAIN" --role "push button" --name "Current SDK"
expect "the SDK list kept beside the settings" test -s "$(configDir)/sdk-list-cache.json"

kill "$PROGRAM_PID"
waitFor 30 programEnded || fail "the program did not end"
port=${SERVICE_ROOT##*:}
port=${port%%/*}
kill "$SERVICES_PID"
waitFor 30 bash -c "! kill -0 $SERVICES_PID" || fail "the local services did not stop"
curl -s "$SERVICE_ROOT/__control/ping" >/dev/null && fail "the local services still answer"

# ---- Offline: the main window, the installed SDK, the list from the cache with the offline line.
startProgram
waitMainWindow
screenshot offline-main-window
expect "no wizard on an offline start" noShowingWindow "$WIZARD"
expect "the installed SDK still current offline" waitWidget 30 "$MAIN" --role "push button" --name "Current SDK"
expect "the offline line" waitWidget 30 "$MAIN" --role label --name "Offline — showing the list from .*"
expect "a Retry button" widgetBox "$MAIN" --role "push button" --name "Retry"
expect "the cached list's other releases" widgetBox "$MAIN" --role label --name "Lumora 8.2.0.1|Lumora 8.0.*"
# The start asks the consent service whether the account's consent stands; unreachable, that is no answer.
# The program's support log shows the request once it has failed; a wizard would follow it at once.
consentFailed() { grep -q "/consent/consentBusinessServices/consents/.* -> transfer error" "$(configDir)/logs/sdkmanager.log"; }
expect "the consent check made and failed (support log)" waitFor 60 consentFailed
expect "still no wizard once the consent check has failed" neverWithin 2 showingWindow "$WIZARD"
programRunning || fail "the program ended while offline"

# ---- The services come back on the same address: Retry brings the fresh list.
startLocalServices --port "$port"
click "$MAIN" --role "push button" --name "Retry" || failWith "could not press Retry"
noOfflineLine() { ! widgetBox "$MAIN" --role label --name "Offline — showing.*"; }
expect "the offline line gone after Retry" waitFor 60 noOfflineLine
screenshot after-retry
expect "the SDK still current after Retry" widgetBox "$MAIN" --role "push button" --name "Current SDK"
# The fresh list announces the prerelease.
waitWidget 60 Info --role "push button" --name OK && dismissMessage Info OK

# ---- The support log of the whole run: what the requests did, none of the secrets they carried.
log="$(configDir)/logs/sdkmanager.log"
expect "a support log under the settings folder" test -s "$log"
expect "the requests in the support log" grep -q "GET .*/sdks.json -> HTTP 200" "$log"
expect "the offline start in the support log" grep -q "transfer error" "$log"
for credential in accessToken refreshToken; do
  secret=$(secret-tool lookup service "Tarvex.Lumora.SdkManager.$credential" user "" 2>/dev/null || true)
  [ -n "$secret" ] || continue
  expect "no $credential in the support log" bash -c '! grep -qF -- "$1" "$2"' _ "$secret" "$log"
done
# Tickets travel in query strings and cookies in headers; the password only in the sign-in form. (The word
# "lumora", the test password, is also a path segment of the download site, so the form is looked for.)
# The local services issue tickets and tokens as "ST-", "AT-" and "RT-" followed by random text; the word
# "ticket" alone is the name of the exchange's address, which the log may show.
expect "no ticket or token in the support log" bash -c '! grep -qE "\<(ST|AT|RT)-|ticket=" "$1"' _ "$log"
expect "no cookie or password in the support log" bash -c '! grep -qiE "cookie|password" "$1"' _ "$log"
cp "$log" "$ARTIFACTS/support.log" 2>/dev/null || true

finishChecks
