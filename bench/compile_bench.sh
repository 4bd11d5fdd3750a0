#!/usr/bin/env bash
# Times `compile` and `compile --check` on synthetic corpora of growing size,
# next to a floor measured in the same run: reading and SHA-256 hashing the
# same spec files with sha256sum. Prints the median of each and its ratio to
# the floor; the cost of each spec should stay flat as N grows.
#
# Usage: bench/compile_bench.sh [BRACKWELL_BINARY]
# Environment: SIZES (default "100 300 999"), RUNS (default 7), SEED (default 1),
# OUT (default bench/out).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-${BRACKWELL_BIN:-$top/build/release/brackwell}}
sizes=${SIZES:-"100 300 999"}
runs=${RUNS:-7}
seed=${SEED:-1}
out=${OUT:-$top/bench/out}

if [ ! -x "$bin" ]; then
  echo "compile_bench: no brackwell binary at $bin; build one first:" >&2
  echo "  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBRACKWELL_TESTS=OFF" >&2
  echo "  cmake --build build/release -j4" >&2
  exit 2
fi

now_ns() { date +%s%N; }

# Median wall time in milliseconds (three decimals) of RUNS runs of "$@".
# The command's exit status must be 0 or 1 (a validation failure still writes).
median_ms() {
  local samples=() start end status
  for ((i = 0; i < runs; i++)); do
    start=$(now_ns)
    set +e
    "$@" >/dev/null 2>&1
    status=$?
    set -e
    end=$(now_ns)
    if [ "$status" -gt 1 ]; then
      echo "compile_bench: '$*' exited $status" >&2
      "$@" >&2 || true
      exit 1
    fi
    samples+=($((end - start)))
  done
  printf '%s\n' "${samples[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]/1e6}'
}

floor() {
  (cd "$1" && find specs -name spec.md -print0 | xargs -0 sha256sum >/dev/null)
}

header_printed=
for n in $sizes; do
  repo="$out/corpus-$n"
  mkdir -p "$repo"
  python3 "$top/bench/gen_corpus.py" --out "$repo" --count "$n" --seed "$seed"
  rm -rf "$repo/.derived"

  # Refuse to time a build whose compile does not write the registry yet.
  set +e
  "$bin" --repo "$repo" compile >/dev/null 2>&1
  first=$?
  set -e
  shards=$( (find "$repo/.derived/spec-registry/by-spec" -name '*.json' 2>/dev/null || true) | wc -l)
  if [ "$first" -gt 1 ] || [ "$shards" -ne "$n" ]; then
    echo "compile_bench: compile exited $first and wrote $shards of $n shards; is compile built?" >&2
    exit 2
  fi
  if [ "$first" -eq 1 ]; then
    echo "compile_bench: note: the corpus of $n specs does not validate (compile exited 1)" >&2
  fi

  if [ -z "$header_printed" ]; then
    printf '%6s %11s %12s %7s %12s %7s %16s\n' N "floor ms" "compile ms" ratio "check ms" ratio \
      "compile us/spec"
    header_printed=1
  fi
  floor_ms=$(median_ms floor "$repo")
  compile_ms=$(median_ms "$bin" --repo "$repo" compile)
  check_ms=$(median_ms "$bin" --repo "$repo" compile --check)
  awk -v n="$n" -v f="$floor_ms" -v c="$compile_ms" -v k="$check_ms" 'BEGIN {
    printf "%6d %11.2f %12.2f %7.2f %12.2f %7.2f %16.1f\n", n, f, c, c / f, k, k / f, c * 1000 / n
  }'
done
