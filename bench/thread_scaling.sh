#!/usr/bin/env bash
# Threads against processes on one machine: ferlan-batch on T threads
# (each run pinned to the cores FIRST .. FIRST + T - 1) and ferlan-batch-mpi
# as P processes of one thread (pinned to FIRST .. FIRST + P - 1, one core a
# process), all alternated ROUNDS times so that each sees the same load;
# prints every run's time per iteration, the load average before and after
# each round, then the medians, the ranges and the speed-ups against one
# thread.
#
#   bash bench/thread_scaling.sh [BUILD] [N1 N2 N3] [STEPS] [ROUNDS] [THREADS...]
#
# Environment: FIRST (first core, default 1), MPI (processes of the MPI
# run, default the largest thread count; 0 leaves it out), OTHER (a second
# build whose ferlan-batch runs every thread count too, alternated with
# the first: "T=n other"; for a change's before and after).
set -euo pipefail
build=${1:-build}
n1=${2:-200} n2=${3:-100} n3=${4:-100}
steps=${5:-10} rounds=${6:-5}
shift $(($# < 6 ? $# : 6))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 2 4 8 14)
first=${FIRST:-1}
largest=0
for t in "${counts[@]}"; do [ "$t" -gt "$largest" ] && largest=$t; done
procs=${MPI:-$largest}
batch="$build/tools/ferlan-batch"
mpi="$build/tools/ferlan-batch-mpi"
[ -x "$batch" ] || { echo "no $batch" >&2; exit 2; }
[ "$procs" -eq 0 ] || [ -x "$mpi" ] || { echo "no $mpi: build with Open MPI installed, or MPI=0" >&2; exit 2; }
if [ "$(id -u)" -eq 0 ]; then export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1; fi
cores() { echo "$first-$((first + $1 - 1))"; }
load() { cut -d' ' -f1 /proc/loadavg; }
echo "grid $n1 x $n2 x $n3, $steps iterations a run, $rounds rounds, $(nproc) cores, cores from $first"
declare -A times
keys=()
for t in "${counts[@]}"; do
  keys+=("T=$t")
  [ -z "${OTHER:-}" ] || keys+=("T=$t other")
done
[ "$procs" -eq 0 ] || keys+=("mpi ${procs}x1")
for r in $(seq "$rounds"); do
  line="round $r  load $(load)"
  for key in "${keys[@]}"; do
    if [ "${key%% *}" = mpi ]; then
      out=$(FERLAN_THREADS=1 taskset -c "$(cores "$procs")" mpirun --bind-to core -np "$procs" "$mpi" \
            --size "$n1" "$n2" "$n3" --steps "$steps")
    else
      t=${key#T=} exe=$batch
      [ "${t% other}" = "$t" ] || { t=${t% other}; exe="$OTHER/tools/ferlan-batch"; }
      out=$(FERLAN_THREADS=$t taskset -c "$(cores "$t")" "$exe" --size "$n1" "$n2" "$n3" --steps "$steps")
    fi
    ms=$(echo "$out" | sed -n 's/.*, \([0-9.]*\) ms\/step/\1/p' | head -1)
    line+="  $key $ms"
    times[$key]+="$ms "
  done
  echo "$line  load $(load) (ms/iteration)"
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
range() { tr ' ' '\n' | grep . | sort -g | awk 'NR==1 {lo=$1} {hi=$1} END {print lo "-" hi}'; }
one=$(echo "${times[${keys[0]}]}" | median)
for key in "${keys[@]}"; do
  m=$(echo "${times[$key]}" | median)
  echo "median: $key $m ms ($(echo "${times[$key]}" | range)), speed-up against ${keys[0]} $(awk -v a="$one" -v b="$m" 'BEGIN {printf "%.2f", a / b}')"
done
