#!/usr/bin/env bash
# The Debian packages that CPack makes from this build: their fields and dependencies, what they hold and
# what they must never hold (the throwaway keys), and the program run from the unpacked packages as from an
# installation: its help text, the wizard against the packaged local services, and the About window whose
# pages come with the package.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/journey.sh"
ownSession "$@"

build=$SDKMANAGER_BUILD_DIR
work="$ARTIFACTS/packages"
mkdir -p "$work"
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps (package dpkg-dev) is needed to build the packages"

(cd "$build" && cpack -G DEB -B "$work") >"$ARTIFACTS/cpack.log" 2>&1 ||
  fail "cpack -G DEB failed: $(tail -n 20 "$ARTIFACTS/cpack.log")"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
program="$work/sdkmanager_${version}_${arch}.deb"
services="$work/sdkmanager-localservices_${version}_${arch}.deb"
for deb in "$program" "$services"; do
  [ -f "$deb" ] || fail "expected the package $(basename "$deb"); cpack made: $(ls "$work"/*.deb 2>/dev/null)"
  dpkg-deb -I "$deb" >"$deb.info" && dpkg-deb -c "$deb" >"$deb.contents"
done

# ---- Control fields.
field() { dpkg-deb -f "$1" "$2"; }
while read -r deb name; do
  [ "$(field "$deb" Package)" = "$name" ] || fail "$(basename "$deb"): expected Package $name"
  [ "$(field "$deb" Version)" = "$version" ] || fail "$(basename "$deb"): expected Version $version"
  [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$(basename "$deb"): expected Architecture $arch"
  [ -n "$(field "$deb" Description)" ] || fail "$(basename "$deb"): expected a Description"
done <<EOF
$program sdkmanager
$services sdkmanager-localservices
EOF
expect "the program package to recommend the local services and a keyring" \
  grep -qE "sdkmanager-localservices \(= $version\).*gnome-keyring" <<<"$(field "$program" Recommends)"

# ---- Dependencies: every shared library a packaged program loads comes from a package it depends on.
root="$work/root"
dpkg-deb -x "$program" "$root"
dpkg-deb -x "$services" "$root"
for binary in "$root/usr/bin/sdkmanager" "$root/usr/bin/sdkmanager-cli" "$root/usr/bin/sdkmanager-localservices" \
  "$root/usr/lib/sdkmanager/sdkmanager-webpages.so"; do
  deb=$program
  [ "$(basename "$binary")" != sdkmanager-localservices ] || deb=$services
  # Package names of the Depends field, alternatives included, one per line.
  depends=$(field "$deb" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')
  for soname in $(readelf -d "$binary" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
    owner=$(dpkg -S "*/$soname" 2>/dev/null | head -n1 | cut -d: -f1)
    [ -n "$owner" ] || fail "no installed package owns $soname, which $(basename "$binary") loads"
    grep -qxF "$owner" <<<"$depends" ||
      fail "$(basename "$deb") loads $soname from $owner but does not depend on it (Depends: $(field "$deb" Depends))"
  done
  expect "$(basename "$binary") stripped" bash -c 'file -b "$1" | grep -q ", stripped"' _ "$binary"
done
# The command line runs on machines without a display: no window library may be among its needs.
! readelf -d "$root/usr/bin/sdkmanager-cli" | grep -qiE 'gtk|webkit|libX|wayland' ||
  fail "sdkmanager-cli loads a window library: $(readelf -d "$root/usr/bin/sdkmanager-cli" | grep -iE 'gtk|webkit|libX')"
# libcurl is loaded when the first transfer needs it: no binary names it, the package must.
grep -qE "(^|, )libcurl4 " <<<"$(field "$program" Depends)" ||
  fail "the program must depend on libcurl, which it loads at its first transfer (Depends: $(field "$program" Depends))"
grep -q "libwxgtk-webview3.2" <<<"$(field "$program" Depends)" ||
  fail "the program must depend on the web view library (sign-in and the agreement need it)"
# The web view comes with the module of the sign-in and license windows, loaded when one first opens.
! readelf -d "$root/usr/bin/sdkmanager" | grep -qiE 'webkit|webview' ||
  fail "sdkmanager loads the web view at start: $(readelf -d "$root/usr/bin/sdkmanager" | grep -iE 'webkit|webview')"

# Every dependency, with its version, is met by a Debian package of this kind of machine: installing the
# packages here would need nothing else.
# installedSatisfies "NAME (OP VERSION)": that package is installed in a version that meets the condition.
installedSatisfies() {
  local name op version installed
  read -r name op version <<<"$(sed 's/[()]//g' <<<"$1")"
  installed=$(dpkg-query -W -f='${db:Status-Status} ${Version}' "$name" 2>/dev/null | sed -n 's/^installed //p' | head -n1)
  [ -n "$installed" ] || return 1
  [ -z "$op" ] || dpkg --compare-versions "$installed" "$op" "$version"
}
for deb in "$program" "$services"; do
  field "$deb" Depends | tr ',' '\n' | while read -r clause; do
    met=0
    while read -r alternative; do
      if installedSatisfies "$alternative"; then met=1; fi
    done < <(tr '|' '\n' <<<"$clause" | sed 's/^ *//; s/ *$//')
    [ $met = 1 ] || fail "$(basename "$deb") depends on \"$clause\", which no installed package meets"
  done
done

# ---- Contents: paths under /usr only, owned by root; the keys of the local services in no package.
paths() { awk '{print $NF}' "$1.contents" | sed 's|^\./|/|; s|/$||'; }
for deb in "$program" "$services"; do
  ! awk '{print $2}' "$deb.contents" | grep -qv '^root/root$' || fail "$(basename "$deb"): files not owned by root"
  ! paths "$deb" | grep -qvE '^/usr(/|$)' || fail "$(basename "$deb"): files outside /usr"
  ! paths "$deb" | grep -qE 'tls-test|update-test-key|\.secret$|\.key$' ||
    fail "$(basename "$deb") holds a key of the local services: $(paths "$deb" | grep -E 'test-key|tls-test|\.secret$|\.key$')"
done
required=(/usr/bin/sdkmanager /usr/bin/sdkmanager-cli /usr/lib/sdkmanager/sdkmanager-webpages.so
  /usr/share/applications/sdkmanager.desktop
  /usr/share/icons/hicolor/128x128/apps/sdkmanager.png
  /usr/share/sdkmanager/acknowledgements.html /usr/share/sdkmanager/changes.html)
for png in "$PREFIX"/share/sdkmanager/*.png; do required+=("/usr/share/sdkmanager/$(basename "$png")"); done
for path in "${required[@]}"; do
  paths "$program" | grep -qxF "$path" || fail "expected $path in $(basename "$program")"
done
grep -qE '^-rwxr-xr-x root/root .* \./usr/bin/sdkmanager$' "$program.contents" ||
  fail "expected /usr/bin/sdkmanager with mode 0755"
! paths "$program" | grep -q localservices || fail "the local services belong in their own package"
files() { awk '$1 !~ /^d/ {print $NF}' "$1.contents" | sed 's|^\./|/|'; }
[ "$(files "$services")" = /usr/bin/sdkmanager-localservices ] ||
  fail "expected only /usr/bin/sdkmanager-localservices in $(basename "$services"), found: $(files "$services")"

# ---- The desktop entry starts the packaged program and names the packaged icon.
desktop="$root/usr/share/applications/sdkmanager.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" >"$ARTIFACTS/desktop-file-validate.txt" 2>&1 ||
    fail "the desktop entry is not valid: $(cat "$ARTIFACTS/desktop-file-validate.txt")"
fi
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$root/usr/bin/$exec_name" ] || fail "the desktop entry starts '$exec_name', which the package does not install"
[ -f "$root/usr/share/icons/hicolor/128x128/apps/$icon_name.png" ] ||
  fail "the desktop entry's icon '$icon_name' is not in the package"

# ---- The unpacked program runs: help without a display, then the wizard against the packaged services.
PREFIX="$root/usr"
SDKMANAGER="$PREFIX/bin/sdkmanager"
help=$(DISPLAY= "$SDKMANAGER" --help 2>&1) || true
grep -q -- "--update" <<<"$help" || fail "expected the usage text from the packaged program, got: $help"

# Links of the About window open with the desktop's handler: a stand-in records what it was asked to open.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$ARTIFACTS/opened.txt" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

startLocalServices
expect "the packaged local services without a signing key" grep -q "served without signatures" "$ARTIFACTS/localservices.err"
startProgram
acceptLicense
waitWidget 30 "$WIZARD" --role "push button" --name "Login" || failWith "expected the wizard from the packaged program"
screenshot packaged-wizard
focusWindow "$WIZARD"
pressKey alt+f
waitWidget 10 "$WIZARD" --role "menu item" --name "About" || failWith "expected the wizard's File menu"
pressKey Return
waitWidget 20 About --role label --name "v$version" || failWith "expected the About window with v$version"
screenshot packaged-about
# The links are drawn by the toolkit itself and have no names: they follow the three texts in the order
# developer page, icon credit, "Third Party Software", "Change Log" (panels 1 to 4; panel 0 holds them).
for link in 3:acknowledgements.html 4:changes.html; do
  click About --role panel --index "${link%%:*}" || failWith "expected the links of the About window"
  page="$root/usr/share/sdkmanager/${link#*:}"
  waitFor 10 grep -qE "^(file://)?$page\$" "$ARTIFACTS/opened.txt" ||
    fail "expected the link to open $page, asked to open: $(cat "$ARTIFACTS/opened.txt" 2>/dev/null)"
  [ -s "$page" ] || fail "the About page $page is empty"
done

# The packages and their contents stay for the report; CPack's own staging does not.
rm -rf "$work/_CPack_Packages"
finishChecks
