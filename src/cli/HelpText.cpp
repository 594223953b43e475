/*
 * Holds the complete help as one fixed text and hands it out unchanged. Nothing in it is generated
 * from the commands, so a new option, command or exit code has to be added here by hand. The exit
 * code table repeats the values of the ExitCode enum, and the forms shown for "devices install"
 * and "mirror" repeat the either-or checks those commands make on their words.
 */
#include "cli/HelpText.h"

namespace SdkManager::Cli {

// The pointer refers to a string literal, which lives as long as the program: the caller must not
// free or change it, and may keep it.
const char* helpText() {
    // In a raw string each line break and space is printed as it stands, so the columns are
    // aligned with spaces and the source indentation must not be applied to the text. "Usage:"
    // follows the opening bracket directly to avoid an empty first line, and the text already ends
    // with a line break. A closing bracket followed at once by a double quote would end the
    // literal early, so that pair must not appear in the help.
    return R"(Usage: sdkmanager-cli COMMAND [ARGUMENTS] [OPTIONS]

The Lumora SDK Manager without a window, for build machines and terminals. It keeps the same
settings, SDKs, devices and fonts as the program, so each sees what the other did.

SDKs:
  list [--json]                       SDKs with version, title, release, size and state
  install VERSION|latest [--include-prerelease] [--use]
                                      download and install an SDK; it becomes the current SDK
                                      when none is current yet, or with --use
  use VERSION|latest                  make an installed SDK the current one
  remove VERSION                      delete an installed SDK

Devices (need a sign-in, unless a mirror is used):
  devices list [--json]               the device library and what is installed
  devices install NAME...|--all       install devices (by name or display name) with their
                                      fonts; --all installs every missing or outdated one
  devices remove NAME...              delete installed devices

Account:
  login --with-token                  sign in with a refresh token read from standard input
  logout                              forget the sign-in and the accepted license agreement
  status [--json]                     signed in or not, server, download location, current SDK
  token                               print the stored refresh token of a signed-in user, for a
                                      build machine's secret store (after a warning)

Mirror:
  mirror DIR [--latest | VERSION...]  copy the SDK list and SDKs (all, the newest release, or the
                                      versions named), the device list, device archives and fonts
                                      of the signed-in account into DIR; a second run fetches only
                                      what changed. Serve DIR with any web server, or with
                                      "sdkmanager-localservices --catalogue DIR" at R/mirror.

Options:
  --mirror URL          take the catalogue and archives from this mirror (https, or http on
                        this machine or a private network); sign-in and the license agreement
                        still go to the maker, and the mirror never receives a token
  --accept-license      accept the license agreement without asking (needed without a terminal)
  --json                results as JSON on standard output
  -q, --quiet           no progress and no notes, only results and errors
  -h, --help            this text

Environment:
  SDKMANAGER_REFRESH_TOKEN   a refresh token that signs this run in; it is not stored
  SDKMANAGER_MIRROR          the mirror to use when --mirror is not given

Results go to standard output; progress, notes and errors to standard error. Tokens are never
printed except by "token", and never read from the command line.

Exit codes:
  0  success
  1  any other failure
  2  usage: wrong command line, unknown version or device, unusable mirror address
  3  network: the service or mirror could not be reached, or answered with an error
  4  sign-in: not signed in, or the sign-in or token was refused
  5  disk: a file or folder could not be written, extracted or removed
  6  license: the license agreement was not accepted
  7  busy: another SDK Manager is installing or removing right now
)";
}

} // namespace SdkManager::Cli
