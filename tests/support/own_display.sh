#!/usr/bin/env bash
# Runs a test program on an X display of its own: a private Xvfb (one
# screen of 1280x1024 at 24 bits) started for it and stopped after it, so
# that window and GL tests can run side by side (ctest -j) without sharing
# a screen, the focus or the pointer. The server chooses a free display
# number itself (-displayfd), so wrappers started at the same moment never
# race for one.
#
#   bash tests/support/own_display.sh PROGRAM [ARGS...]
#
# Listing a test program's tests needs no display. Without Xvfb the program
# runs on whatever display there is (its window tests skip without one).
# A server that does not come up fails the test, never skips it.
set -u
case " $* " in *" --gtest_list_tests "*) exec "$@" ;; esac
command -v Xvfb >/dev/null 2>&1 || exec "$@"

dir=$(mktemp -d "${TMPDIR:-/tmp}/ferlan-display.XXXXXX") || exit 1
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap 'cleanup; exit 143' TERM
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 129' HUP

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
display=
# The server writes its number once it accepts clients; 60 s covers a
# loaded two-core machine many times over.
for ((n = 0; n < 6000; n++)); do
  display=$(head -n 1 "$dir/display" 2>/dev/null)
  case "$display" in *[0-9]) [ "$(wc -l <"$dir/display")" -ge 1 ] && break ;; esac
  display=
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.01
done
if [ -z "$display" ]; then
  echo "own_display.sh: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  cleanup
  exit 1
fi

DISPLAY=":$display" "$@" &
child=$!
# A signal to this script (ctest's timeout, Ctrl-C) reaches the program too.
trap 'kill -TERM "$child" 2>/dev/null; wait "$child"; cleanup; exit 143' TERM
trap 'kill -INT "$child" 2>/dev/null; wait "$child"; cleanup; exit 130' INT
wait "$child"
status=$?
cleanup
exit "$status"
