#!/usr/bin/env bash
# Every program runs on any x86-64: outside the kernels built for AVX2 (or
# AVX-512; the functions whose names end in .avx2 or .avx512f, chosen at
# start-up only where the processor has them) no instruction may need more
# than the x86-64 baseline, i.e. none is VEX or EVEX encoded (AVX and
# later) and none touches a 256- or 512-bit or mask register. No function
# at all may use FMA: the results would no longer be the same bits.
# With --clones, the kernels must also have been built for AVX2.
#   baseline_isa_test.sh [--clones] PROGRAM...
set -uo pipefail
clones=0
if [ "${1:-}" = --clones ]; then clones=1; shift; fi
if ! command -v objdump >/dev/null; then echo "objdump is not installed: skipped"; exit 77; fi
fail=0
for prog in "$@"; do
  # A stripped file (the Python module strips itself) names its functions
  # no more: only FMA can be looked for there; its kernels are those of
  # the solver library that the programs link too.
  named=1
  if [ -z "$(nm "$prog" 2>/dev/null | head -1)" ]; then named=0; echo "$prog: stripped, FMA checked only"; fi
  report=$(objdump -d --no-show-raw-insn "$prog" | awk -v named=$named '
    /^[0-9a-f]+ <.*>:$/ { fn = $2; wide = (fn ~ /\.(avx2|avx512f)[.>]/); if (fn ~ /\.avx2[.>]/) a2++; if (fn ~ /\.avx512f[.>]/) a5++; next }
    /^ *[0-9a-f]+:\t/ {
      split($0, part, "\t"); ins = part[2]
      if (ins ~ /^v?f(n)?m(add|sub)/) fma[fn]++
      else if (named && !wide && (ins ~ /^v[a-z]/ || ins ~ /%[yz]mm|%k[0-7]/)) beyond[fn]++
    }
    END {
      for (f in fma) print "fma " f " " fma[f]
      for (f in beyond) print "beyond " f " " beyond[f]
      print "clones " a2 + 0 " " a5 + 0
    }')
  if grep -q "^fma " <<<"$report"; then
    echo "$prog: FMA instructions in:"; grep "^fma " <<<"$report" | head -20; fail=1
  fi
  if grep -q "^beyond " <<<"$report"; then
    echo "$prog: instructions beyond the x86-64 baseline outside the dispatched kernels in:"
    grep "^beyond " <<<"$report" | head -20; fail=1
  fi
  read -r _ n2 n5 < <(grep "^clones " <<<"$report")
  echo "$prog: $n2 kernels for AVX2, $n5 for AVX-512"
  if [ "$clones" -eq 1 ] && [ "$named" -eq 1 ] && [ "$n2" -eq 0 ]; then
    echo "$prog: the kernels were not built for AVX2"; fail=1
  fi
done
if [ "$fail" -ne 0 ]; then echo "instruction set check failed"; exit 1; fi
echo "instruction set check passed"
