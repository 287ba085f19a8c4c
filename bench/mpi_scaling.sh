#!/usr/bin/env bash
# The MPI runner's pace on one machine against ferlan-batch: one iteration
# of a grid by ferlan-batch on one and two threads and by ferlan-batch-mpi
# on P processes x T threads (1 x 1, 2 x 1, 1 x 2), all of them alternated
# ROUNDS times so that each sees the same load; prints each run's time per
# iteration (and the MPI runs' bytes sent), then the medians and the ratios
# the runner is held to; each core's own pace before and after.
#
#   bash bench/mpi_scaling.sh [BUILD] [N1 N2 N3] [STEPS] [ROUNDS]
set -euo pipefail
build=${1:-build}
n1=${2:-200} n2=${3:-100} n3=${4:-100}
steps=${5:-10} rounds=${6:-9}
exe="$build/tools/ferlan-batch-mpi"
batch="$build/tools/ferlan-batch"
[ -x "$exe" ] || { echo "no $exe: build with Open MPI installed" >&2; exit 2; }
[ -x "$batch" ] || { echo "no $batch" >&2; exit 2; }
if [ "$(id -u)" -eq 0 ]; then export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1; fi
# On a shared virtual machine one core may be given less time than the
# other, which decides any run of two processes: each core's pace on a
# small grid, before the rounds and after them.
core_pace() {
  command -v taskset >/dev/null || return 0
  local line="core pace ($1), 60 x 60 x 60, ms/iteration:"
  for c in $(seq 0 $(($(nproc) - 1))); do
    line+=" core $c $(FERLAN_THREADS=1 taskset -c "$c" "$batch" --size 60 60 60 --steps 10 | sed -n 's/.*, \([0-9.]*\) ms\/step/\1/p')"
  done
  echo "$line"
}
core_pace before
declare -A times
runs=("batch 1" "mpi 1 1" "mpi 2 1" "batch 2" "mpi 1 2")
for r in $(seq "$rounds"); do
  for run in "${runs[@]}"; do
    set -- $run
    if [ "$1" = batch ]; then
      key="batch T=$2"
      out=$(FERLAN_THREADS=$2 "$batch" --size "$n1" "$n2" "$n3" --steps "$steps")
      bytes=0
    else
      key="mpi P=$2 T=$3"
      # One core a process when there are several, each of one thread;
      # otherwise no binding, as ferlan-batch runs (a single process bound
      # to core 0 would pay for that core alone when it is the slower).
      bind=(--bind-to core)
      [ "$2" -eq 1 ] || [ "$3" -gt 1 ] && bind=(--bind-to none)
      out=$(FERLAN_THREADS=$3 mpirun "${bind[@]}" -np "$2" "$exe" --size "$n1" "$n2" "$n3" --steps "$steps")
      bytes=$(echo "$out" | sed -n 's/.*rank 0: .* \([0-9]*\) bytes sent per step.*/\1/p')
    fi
    ms=$(echo "$out" | sed -n 's/.*, \([0-9.]*\) ms\/step/\1/p')
    echo "round $r  $key  $ms ms/iteration  rank 0 sends $bytes bytes/iteration"
    times[$key]+="$ms "
  done
done
core_pace after
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
declare -A med
for key in "batch T=1" "batch T=2" "mpi P=1 T=1" "mpi P=2 T=1" "mpi P=1 T=2"; do
  med[$key]=$(echo "${times[$key]}" | median)
  echo "median: $key ${med[$key]} ms"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo "P=1 T=1 / ferlan-batch T=1: $(ratio "${med[mpi P=1 T=1]}" "${med[batch T=1]}") (target at most 1.10)"
echo "P=1 T=1 / P=2 T=1 (speed-up): $(ratio "${med[mpi P=1 T=1]}" "${med[mpi P=2 T=1]}") (target at least 1.80)"
echo "P=1 T=2 / ferlan-batch T=2: $(ratio "${med[mpi P=1 T=2]}" "${med[batch T=2]}") (target at most 1.10)"
