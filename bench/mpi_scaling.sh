#!/usr/bin/env bash
# The MPI runner's pace on one machine: one iteration of a grid on P = 1 and
# P = 2 processes, one thread each, the two alternated ROUNDS times so that
# both see the same load; prints each run's time per iteration and bytes
# sent, then the medians and their ratio.
#
#   bash bench/mpi_scaling.sh [BUILD] [N1 N2 N3] [STEPS] [ROUNDS]
set -euo pipefail
build=${1:-build}
n1=${2:-200} n2=${3:-100} n3=${4:-100}
steps=${5:-5} rounds=${6:-5}
exe="$build/tools/ferlan-batch-mpi"
[ -x "$exe" ] || { echo "no $exe: build with Open MPI installed" >&2; exit 2; }
if [ "$(id -u)" -eq 0 ]; then export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1; fi
export FERLAN_THREADS=1
declare -A times
for r in $(seq "$rounds"); do
  for p in 1 2; do
    out=$(mpirun --bind-to core -np "$p" "$exe" --size "$n1" "$n2" "$n3" --steps "$steps")
    ms=$(echo "$out" | sed -n 's/.*, \([0-9.]*\) ms\/step/\1/p')
    bytes=$(echo "$out" | sed -n 's/.*rank 0: .* \([0-9]*\) bytes sent per step.*/\1/p')
    rss=$(echo "$out" | sed -n 's/.*rank 0: .*peak memory \([0-9]*\) KiB/\1/p')
    echo "round $r  P=$p  $ms ms/iteration  rank 0 sends $bytes bytes/iteration  peak $rss KiB"
    times[$p]+="$ms "
  done
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
m1=$(echo "${times[1]}" | median)
m2=$(echo "${times[2]}" | median)
echo "median: P=1 $m1 ms, P=2 $m2 ms, speed-up $(awk -v a="$m1" -v b="$m2" 'BEGIN {printf "%.2f", a / b}')"
