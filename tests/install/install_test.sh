#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR, a prefix of its own),
# checks that every file a desktop needs is there and passes its validator,
# and runs the installed programs' --help, --version and a short batch run.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$(mktemp -d -t ferlan-install-XXXXXX)
trap 'rm -rf "$stage"' EXIT
prefix=/opt/ferlan-test
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
root=$stage$prefix
fail=0
need() {
  if [ -e "$root/$1" ]; then :; else echo "missing: $prefix/$1"; fail=1; fi
}
for f in bin/ferlan bin/ferlan-batch \
         share/applications/org.ferlan.Ferlan.desktop \
         share/mime/packages/org.ferlan.Ferlan.xml \
         share/metainfo/org.ferlan.Ferlan.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.ferlan.Ferlan.svg \
         share/icons/hicolor/16x16/apps/org.ferlan.Ferlan.png \
         share/icons/hicolor/48x48/apps/org.ferlan.Ferlan.png \
         share/icons/hicolor/256x256/apps/org.ferlan.Ferlan.png \
         share/man/man1/ferlan.1.gz share/man/man1/ferlan-batch.1.gz \
         share/man/ru/man1/ferlan.1.gz share/man/ru/man1/ferlan-batch.1.gz \
         share/ferlan/translations/ferlan_en.qm share/ferlan/translations/ferlan_ru.qm \
         share/ferlan/examples/room.zvp share/ferlan/examples/door.zvp; do
  need "$f"
done
# Nothing may land outside the staging folder's prefix.
outside=$(cd "$stage" && find . -type f ! -path ".$prefix/*" | head -5)
if [ -n "$outside" ]; then echo "installed outside the prefix: $outside"; fail=1; fi

desktop-file-validate "$root/share/applications/org.ferlan.Ferlan.desktop" || fail=1
grep -q '^Name\[ru\]=Ферлан$' "$root/share/applications/org.ferlan.Ferlan.desktop" || { echo "no Russian name"; fail=1; }
grep -q '^MimeType=application/x-ferlan-project;$' "$root/share/applications/org.ferlan.Ferlan.desktop" || { echo "no project file type"; fail=1; }
appstreamcli validate --no-net "$root/share/metainfo/org.ferlan.Ferlan.metainfo.xml" >/dev/null || {
  appstreamcli validate --no-net "$root/share/metainfo/org.ferlan.Ferlan.metainfo.xml"; fail=1; }
grep -q 'pattern="\*.zvp"' "$root/share/mime/packages/org.ferlan.Ferlan.xml" || { echo "no *.zvp glob"; fail=1; }
# The Russian manual pages are the Russian text, compressed as the English
# ones are; the compiled translations speak English. Each text is taken
# whole before it is searched: under pipefail, a grep -q that stops at its
# first match would make the writer's SIGPIPE fail the check.
for page in ferlan ferlan-batch; do
  text=$(gzip -dc "$root/share/man/ru/man1/$page.1.gz")
  grep -q '^\.SH ОПИСАНИЕ$' <<<"$text" || { echo "ru/man1/$page.1.gz: no Russian text"; fail=1; }
done
text=$(tr -d '\000' <"$root/share/ferlan/translations/ferlan_en.qm")
grep -qa 'Open project' <<<"$text" || { echo "ferlan_en.qm holds no English"; fail=1; }
# The bitmap icons are the size their folder says.
text=$(file "$root/share/icons/hicolor/48x48/apps/org.ferlan.Ferlan.png")
grep -q '48 x 48' <<<"$text" || { echo "48x48 icon is not 48 x 48"; fail=1; }

# The installed programs, without a display.
unset DISPLAY
for p in ferlan ferlan-batch; do
  v=$("$root/bin/$p" --version)
  [ "$v" = "$p (Ферлан) 3.7" ] || { echo "$p --version: '$v'"; fail=1; }
  h=$("$root/bin/$p" --help)
  case "$h" in "Usage: $p "*) ;; *) echo "$p --help: '$h'"; fail=1 ;; esac
done
out=$("$root/bin/ferlan-batch" --project "$root/share/ferlan/examples/room.zvp" --ignite --steps 2)
case "$out" in "ferlan-batch: grid 40 x 20 x 20, 2 steps,"*) ;; *) echo "batch run: '$out'"; fail=1 ;; esac
# The Python module, where the build made one: in Debian's dist-packages,
# importable by the system's python3 and running the example room.
if compgen -G "$build/src/python/ferlan*.so" >/dev/null; then
  module=$(compgen -G "$root/lib/python3/dist-packages/ferlan*.so" || true)
  if [ -z "$module" ]; then echo "missing: $prefix/lib/python3/dist-packages/ferlan*.so"; fail=1
  else
    py=$(PYTHONPATH="$root/lib/python3/dist-packages" /usr/bin/python3 -c '
import sys, ferlan
m = ferlan.Model.open(sys.argv[1]); m.ignite(); r = m.step(2)
print(ferlan.__file__.startswith(sys.argv[2]), m.size, r.iteration)' \
      "$root/share/ferlan/examples/room.zvp" "$root/lib/python3/dist-packages/") || true
    [ "$py" = "True (40, 20, 20) 2" ] || { echo "installed module: '$py'"; fail=1; }
  fi
fi
if [ "$fail" -ne 0 ]; then echo "install check failed"; exit 1; fi
echo "install check passed"
