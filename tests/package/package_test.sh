#!/usr/bin/env bash
# Builds the Debian package of the build, installs it with apt-get as a user
# would, checks the installed programs and what Debian's triggers made of
# the desktop, MIME and icon files, and removes the package again. Needs
# root; skipped (77) without it, and where a ferlan package is installed
# already, so that the machine is left as it was found.
#   package_test.sh BUILD_DIR
set -uo pipefail
build=$1
if [ "$(id -u)" -ne 0 ]; then echo "not root: skipped"; exit 77; fi
if dpkg-query -W -f='${Status}' ferlan 2>/dev/null | grep -q "install ok installed"; then
  echo "a ferlan package is installed already: skipped"; exit 77
fi
work=$(mktemp -d -t ferlan-package-XXXXXX)
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q --purge ferlan >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
check() { if ! eval "$2"; then echo "failed: $1"; fail=1; fi; }

(cd "$build" && cpack -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/ferlan_*.deb)
check "package section" '[ "$(dpkg-deb -f "$deb" Section)" = science ]'
check "library dependencies worked out" 'dpkg-deb -f "$deb" Depends | grep -q "libqt6widgets6"'

DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log"; exit 1; }
installed=1

check "ferlan-batch --version" '[ "$(/usr/bin/ferlan-batch --version)" = "ferlan-batch (Ферлан) 3.7" ]'
check "ferlan --version" '[ "$(env -u DISPLAY /usr/bin/ferlan --version)" = "ferlan (Ферлан) 3.7" ]'
check "a short batch run" 'grep -q "grid 40 x 20 x 20, 2 steps" <<<"$(/usr/bin/ferlan-batch --project /usr/share/ferlan/examples/room.zvp --ignite --steps 2)"'
check "manual pages" '[ -f /usr/share/man/man1/ferlan.1 ] || [ -f /usr/share/man/man1/ferlan.1.gz ]'
# Debian's triggers: the MIME database knows the project files, the desktop
# database offers the program for them, the icon cache holds the icon.
check "MIME database" '[ -f /usr/share/mime/application/x-ferlan-project.xml ]'
if command -v update-desktop-database >/dev/null; then
  check "desktop database" 'grep -q "application/x-ferlan-project=org.ferlan.Ferlan.desktop" /usr/share/applications/mimeinfo.cache'
fi
if command -v gtk-update-icon-cache >/dev/null; then
  check "icon cache" 'grep -q "org.ferlan.Ferlan" /usr/share/icons/hicolor/icon-theme.cache'
fi

# The menu entry's command line, with a project file named, under Xvfb.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/org.ferlan.Ferlan.desktop)
project=/usr/share/ferlan/examples/room.zvp
command=${exec_line//%f/$project}
status="$work/status"
FERLAN_TEST_STATUS_FILE=$status XDG_STATE_HOME=$work/state timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" $command >"$work/ferlan.log" 2>&1 &
runner=$!
started=0
for _ in $(seq 1 200); do
  if [ -f "$status" ] && grep -q "^panel2	Новый расчет$" "$status" && grep -q "^grid	40	20	20$" "$status"; then
    started=1; break
  fi
  sleep 0.1
done
check "the installed program starts from its menu entry and opens $project" '[ "$started" -eq 1 ]'
pkill -f "^ferlan $project\$" 2>/dev/null
wait "$runner" 2>/dev/null
[ "$started" -eq 1 ] || cat "$work/ferlan.log"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -q --purge ferlan >/dev/null 2>&1
installed=0
check "removed" '! [ -e /usr/bin/ferlan ] && ! [ -e /usr/share/mime/application/x-ferlan-project.xml ]'
if [ "$fail" -ne 0 ]; then echo "package check failed"; exit 1; fi
echo "package check passed"
