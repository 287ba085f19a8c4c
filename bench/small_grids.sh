#!/usr/bin/env bash
# Small grids on a few cores: for each set of cores 0 .. C - 1 (C from
# CORES), ferlan-batch on every grid of GRIDS at the thread counts 1, 2,
# 4, ... up to C (and C itself) and at the count the program chooses
# itself ("auto": no FERLAN_THREADS), each run pinned to those C cores,
# all alternated ROUNDS times; prints the medians in ms per iteration, one
# line per grid and core set. What the rule for the thread count of small
# grids (kCellsPerThread in src/solver/iteration.cpp) and the chooser of
# the count (src/solver/thread_chooser.h) are judged by.
#
#   bash bench/small_grids.sh [BUILD] [ROUNDS]
#
# Environment: CORES (default "2 4 8 15"), GRIDS (default below; "room"
# is examples/room.zvp, lit).
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
batch="$build/tools/ferlan-batch"
[ -x "$batch" ] || { echo "no $batch" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
read -r -a coreSets <<< "${CORES:-2 4 8 15}"
read -r -a grids <<< "${GRIDS:-20x20x20 24x24x24 room 30x30x30 40x40x40 50x50x50 60x60x60 100x50x50}"
args() {
  if [ "$1" = room ]; then echo "--project $here/examples/room.zvp --ignite"; else echo "--size ${1//x/ }"; fi
}
cells() {
  if [ "$1" = room ]; then echo 16000; else local d=(${1//x/ }); echo $((d[0] * d[1] * d[2])); fi
}
counts() {
  local c=$1 t=1 out=""
  while [ "$t" -lt "$c" ]; do out+="$t "; t=$((t * 2)); done
  echo "$out$c auto"
}
echo "$(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg) at the start, $rounds rounds"
declare -A times
for r in $(seq "$rounds"); do
  for c in "${coreSets[@]}"; do
    for g in "${grids[@]}"; do
      steps=$((4000000 / $(cells "$g")))
      [ "$steps" -ge 20 ] || steps=20
      for t in $(counts "$c"); do
        named=(env FERLAN_THREADS="$t")
        [ "$t" != auto ] || named=(env -u FERLAN_THREADS)
        ms=$("${named[@]}" taskset -c "0-$((c - 1))" "$batch" $(args "$g") --steps "$steps" |
             sed -n 's/.*, \([0-9.]*\) ms\/step/\1/p' | head -1)
        times["$c $g $t"]+="$ms "
      done
    done
  done
done
echo "load $(cut -d' ' -f1 /proc/loadavg) at the end"
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
for c in "${coreSets[@]}"; do
  for g in "${grids[@]}"; do
    line="cores $c  $g ($(cells "$g") cells):"
    for t in $(counts "$c"); do line+="  T=$t $(echo "${times["$c $g $t"]}" | median)"; done
    echo "$line ms/iteration"
  done
done
