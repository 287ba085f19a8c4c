#!/usr/bin/env bash
# Builds the Debian package from the build tree as it stands (cpack, no
# rebuild) and runs Debian's package checker on it: no error and no
# warning may remain but those listed with their reason in
# lintian-noted.txt. Also checks the fields the build names (maintainer,
# version with its Debian revision) and the files Debian keeps beside
# every package. Skipped (77) where lintian is not installed.
#   lintian_test.sh BUILD_DIR
set -uo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v lintian >/dev/null; then echo "lintian is not installed (scripts/setup installs it): skipped"; exit 77; fi
work=$(mktemp -d -t ferlan-lintian-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if ! eval "$2"; then echo "failed: $1"; fail=1; fi; }
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

(cd "$build" && cpack -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/ferlan_*.deb)

maintainer=$(cache FERLAN_MAINTAINER)
release=$(cache FERLAN_PACKAGE_RELEASE)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
check "maintainer from FERLAN_MAINTAINER" '[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ]'
check "version $version-$release" '[ "$(dpkg-deb -f "$deb" Version)" = "$version-$release" ]'
dpkg-deb -x "$deb" "$work/root"
doc=$work/root/usr/share/doc/ferlan
check "copyright file in the machine-readable format" \
  'head -1 "$doc/copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"'
check "changelog's newest entry is this version" \
  'zcat "$doc/changelog.Debian.gz" | sed -n 1p | grep -q "^ferlan ($version-$release) "'
check "manual pages compressed" '[ -z "$(find "$work/root/usr/share/man" -type f ! -name "*.gz")" ]'
check "manual pages present" '[ -n "$(find "$work/root/usr/share/man" -type f -name "*.1.gz")" ]'

# The checker itself, on the package and on its debugging symbols where
# the build made them.
noted=$(grep -v '^#' "$here/lintian-noted.txt" | awk 'NF { print $1 }' | paste -sd, -)
for p in "$work"/out/*.deb "$work"/out/*.ddeb; do
  [ -e "$p" ] || continue
  lintian --fail-on error,warning ${noted:+--suppress-tags "$noted"} "$p" >"$work/lintian.log" 2>&1
  status=$?
  cat "$work/lintian.log"
  check "lintian on $(basename "$p"): no error and no unnoted warning (status $status)" '[ "$status" -eq 0 ]'
done
if [ "$fail" -ne 0 ]; then echo "package check failed"; exit 1; fi
echo "lintian check passed"
