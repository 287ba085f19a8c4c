#!/usr/bin/env bash
# Times one fused iteration (BM_Fast, one thread) of several builds of
# solver_bench in turn, round after round, so that every build sees the
# same machine; prints each build's median per grid and its ratio to the
# first build named. The time is the thread's processor time, which other
# work on a busy machine disturbs far less than the wall-clock time (the
# caches and the memory bus it still shares).
#   kernel_sets.sh ROUNDS NAME=PATH/solver_bench [NAME=PATH/solver_bench ...]
# e.g. the kernels of one build for each instruction set alone:
#   for s in x86-64 avx2 avx512f; do
#     cmake -S . -B build-$s -G Ninja -DFERLAN_GUI=OFF -DFERLAN_SOLVER_KERNELS=$s
#     ninja -C build-$s solver_bench
#   done
#   bash bench/kernel_sets.sh 5 x86-64=build-x86-64/bench/solver_bench avx2=...
set -euo pipefail
rounds=$1; shift
grids=("N1:100/N2:50/N3:50" "N1:200/N2:100/N3:100")
out=$(mktemp); trap 'rm -f "$out"' EXIT
for ((r = 1; r <= rounds; ++r)); do
  for build in "$@"; do
    name=${build%%=*}; prog=${build#*=}
    for g in "${grids[@]}"; do
      ms=$("$prog" --benchmark_filter="^BM_Fast/$g/threads:1/" --benchmark_format=csv 2>/dev/null |
           awk -F, '/^"BM_Fast/ { print $4 }')
      echo "$name $g $ms" >>"$out"
    done
  done
done
awk -v first="${1%%=*}" '
  { t[$1 " " $2] = t[$1 " " $2] " " $3; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } grids[$2] = 1 }
  function median(s,   a, k, i, j, x) {
    k = split(substr(s, 2), a, " ")
    for (i = 2; i <= k; ++i) { x = a[i]; for (j = i - 1; j >= 1 && a[j] + 0 > x + 0; --j) a[j + 1] = a[j]; a[j + 1] = x }
    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
  }
  END {
    for (g in grids) {
      base = median(t[first " " g])
      for (i = 1; i <= n; ++i) {
        m = median(t[order[i] " " g])
        printf "%-10s %-22s %8.2f ms  %5.3f of %s  (%s)\n", order[i], g, m, m / base, first, substr(t[order[i] " " g], 2)
      }
    }
  }' "$out"
