#!/usr/bin/env bash
# Times `compile`, `compile --check` and `lint` on synthetic corpora next to a
# floor measured in the same run: reading and SHA-256 hashing the same spec
# files with sha256sum. The floor and the one-core figures run pinned to one
# core (taskset); `compile` runs once more on every core. Each figure is the
# median of RUNS runs, taken in turns so that all of them see the same load;
# peak memory is the maximum resident size of one more run of each verb.
#
# Usage: bench/compile_bench.sh [BRACKWELL_BINARY]
# Environment:
#   CORPORA  corpora to time (default "100 999 999x10"): N specs, and with xS
#            bodies S times larger (gen_corpus.py --body-scale S)
#   RUNS     runs per figure (default 7)
#   CORE     the core of the one-core figures (default: the last one allowed)
#   SEED     generator seed (default 1)
#   OUT      where the corpora are written (default bench/out)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-${BRACKWELL_BIN:-$top/build/release/brackwell}}
corpora=${CORPORA:-"100 999 999x10"}
runs=${RUNS:-7}
seed=${SEED:-1}
out=${OUT:-$top/bench/out}
core=${CORE:-$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')}

if [ ! -x "$bin" ]; then
  echo "compile_bench: no brackwell binary at $bin; build one first:" >&2
  echo "  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBRACKWELL_TESTS=OFF" >&2
  echo "  cmake --build build/release -j3" >&2
  exit 2
fi
for tool in taskset /usr/bin/time; do
  if ! command -v "$tool" >/dev/null; then
    echo "compile_bench: $tool is needed" >&2
    exit 2
  fi
done

# Wall time of "$@" in nanoseconds; the exit status must be 0 or 1 (a
# validation failure still writes).
time_ns() {
  local start end status
  start=$(date +%s%N)
  set +e
  "$@" >/dev/null 2>&1
  status=$?
  set -e
  end=$(date +%s%N)
  if [ "$status" -gt 1 ]; then
    echo "compile_bench: '$*' exited $status" >&2
    "$@" >&2 || true
    exit 1
  fi
  echo $((end - start))
}

# Peak resident size in KB of "$@" run on the one core.
peak_kb() {
  /usr/bin/time -f %M -o "$out/.rss" taskset -c "$core" "$@" >/dev/null 2>&1 || true
  tail -1 "$out/.rss"
}

median_ms() {
  sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1e6}'
}

floor() {
  (cd "$1" && find specs -name spec.md -print0 | xargs -0 sha256sum >/dev/null)
}

one() { taskset -c "$core" "$@"; }

# The resident size of a run with no specs, taken off the peaks below.
empty="$out/corpus-empty"
mkdir -p "$empty/specs"
base_kb=$(peak_kb "$bin" --repo "$empty" compile)

printf 'one-core figures on core %s; medians of %s runs; %s KB resident with no specs\n' \
  "$core" "$runs" "$base_kb"
printf '%-8s %7s %7s | %8s %8s %5s | %8s %5s | %8s %5s | %8s %5s | %7s %7s %7s %6s\n' \
  corpus MB "ns/B" "floor ms" compile ratio all-core ratio --check ratio lint ratio \
  "floorMB" "compMB" "lintMB" "grownx"
for corpus in $corpora; do
  n=${corpus%x*}
  scale=1
  [ "$corpus" != "$n" ] && scale=${corpus#*x}
  repo="$out/corpus-$corpus"
  mkdir -p "$repo"
  python3 "$top/bench/gen_corpus.py" --out "$repo" --count "$n" --seed "$seed" --body-scale "$scale"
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
    echo "compile_bench: note: the corpus $corpus does not validate (compile exited 1)" >&2
  fi
  bytes=$(find "$repo/specs" -name spec.md -print0 | xargs -0 cat | wc -c)

  : >"$out/.floor" >"$out/.compile" >"$out/.all" >"$out/.check" >"$out/.lint"
  for ((i = 0; i < runs; i++)); do
    time_ns one bash -c "cd '$repo' && find specs -name spec.md -print0 | xargs -0 sha256sum" \
      >>"$out/.floor"
    time_ns one "$bin" --repo "$repo" compile >>"$out/.compile"
    time_ns "$bin" --repo "$repo" compile >>"$out/.all"
    time_ns one "$bin" --repo "$repo" compile --check >>"$out/.check"
    time_ns one "$bin" --repo "$repo" lint >>"$out/.lint"
  done
  floor_ms=$(median_ms <"$out/.floor")
  compile_ms=$(median_ms <"$out/.compile")
  all_ms=$(median_ms <"$out/.all")
  check_ms=$(median_ms <"$out/.check")
  lint_ms=$(median_ms <"$out/.lint")
  floor_kb=$(peak_kb bash -c "cd '$repo' && find specs -name spec.md -print0 | xargs -0 sha256sum")
  compile_kb=$(peak_kb "$bin" --repo "$repo" compile)
  lint_kb=$(peak_kb "$bin" --repo "$repo" lint)
  # grownx: the larger peak less the run with no specs, over the corpus size.
  awk -v c="$corpus" -v b="$bytes" -v f="$floor_ms" -v k="$compile_ms" -v a="$all_ms" \
    -v ch="$check_ms" -v l="$lint_ms" -v fk="$floor_kb" -v ck="$compile_kb" -v lk="$lint_kb" \
    -v bk="$base_kb" 'BEGIN {
    peak = ck > lk ? ck : lk
    printf "%-8s %7.1f %7.1f | %8.1f %8.1f %5.2f | %8.1f %5.2f | %8.1f %5.2f | %8.1f %5.2f | %7.1f %7.1f %7.1f %6.2f\n",
      c, b / 1e6, k * 1e6 / b, f, k, k / f, a, a / f, ch, ch / f, l, l / f,
      fk / 1024, ck / 1024, lk / 1024, (peak - bk) * 1024 / b
  }'
done
rm -f "$out/.floor" "$out/.compile" "$out/.all" "$out/.check" "$out/.lint" "$out/.rss"
