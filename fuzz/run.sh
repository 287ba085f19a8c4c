#!/usr/bin/env bash
# Runs both fuzz targets for a fixed time on a copy of the seed corpus, so
# the corpus in the repository never changes by itself.
#
#   bash fuzz/run.sh BUILD_DIR [SECONDS]
#
# SECONDS (default 60) goes to the project reader; the number texts get a
# third of it. An input that breaks a rule or crashes is copied to
# BUILD_DIR/fuzz-artifacts/ and printed in base64; the script then fails.
# Such an input belongs in tests/data/fuzz-corpus/ once the fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS]}
SECS=${2:-60}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
KEEP="$BUILD/fuzz-artifacts"

passed=0
run() {
  local target=$1 secs=$2
  shift 2
  mkdir -p "$WORK/$target" "$WORK/art-$target"
  echo "fuzz: $target for $secs s"
  if ! "$BUILD/fuzz/$target" -max_total_time="$secs" -timeout=30 -print_final_stats=1 \
       -artifact_prefix="$WORK/art-$target/" "$@" >"$WORK/$target.log" 2>&1; then
    tail -n 80 "$WORK/$target.log"
    mkdir -p "$KEEP"
    for f in "$WORK/art-$target"/*; do
      [ -e "$f" ] || continue
      cp "$f" "$KEEP/"
      echo "fuzz: input kept as $KEEP/$(basename "$f"), base64: $(base64 -w0 "$f")"
    done
    echo "fuzz: $passed passed, 1 failed"
    exit 1
  fi
  grep -E '^(Done|stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb))' "$WORK/$target.log" | sed 's/^/  /'
  passed=$((passed + 1))
}

run fuzz_project_reader "$SECS" -dict=fuzz/project.dict -max_len=2048 \
    "$WORK/fuzz_project_reader" tests/data/fuzz-corpus/project tests/data/fuzz-corpus/project-found \
    tests/data/projects
run fuzz_number_text $((SECS / 3 > 0 ? SECS / 3 : 1)) \
    "$WORK/fuzz_number_text" tests/data/fuzz-corpus/number
echo "fuzz: $passed passed, 0 failed"
