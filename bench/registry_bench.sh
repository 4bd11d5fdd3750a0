#!/usr/bin/env bash
# Generates and compiles corpora of 100 and 999 specs, then times every
# `registry` sub-verb in-process against loading the registry (the floor),
# with Google Benchmark; prints each sub-verb's median over the floor's.
#
# Then times the same sub-verbs as whole processes against `registry
# status-report`.
#
# Usage: bench/registry_bench.sh [BUILD_DIR]   (a Release build with -DBRACKWELL_BENCH=ON)
# Environment: SIZES (default "100 999"), REPS (default 5), SEED (default 1), OUT (default bench/out).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build/release}
sizes=${SIZES:-"100 999"}
reps=${REPS:-5}
seed=${SEED:-1}
out=${OUT:-$top/bench/out}

if [ ! -x "$build/bench/registry_bench" ] || [ ! -x "$build/brackwell" ]; then
  echo "registry_bench: build $build first (-DCMAKE_BUILD_TYPE=Release -DBRACKWELL_BENCH=ON)" >&2
  exit 2
fi

repos=()
for n in $sizes; do
  repo="$out/registry-$n"
  mkdir -p "$repo"
  python3 "$top/bench/gen_corpus.py" --out "$repo" --count "$n" --seed "$seed"
  rm -rf "$repo/.derived"
  "$build/brackwell" --repo "$repo" compile >/dev/null || [ $? -eq 1 ]
  repos+=("$repo")
done

json="$out/registry_bench.json"
REGISTRY_BENCH_REPOS="${repos[*]}" "$build/bench/registry_bench" \
  --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_out="$json" --benchmark_out_format=json >/dev/null

python3 - "$json" <<'PY'
import json, sys
rows = {}
queries = []
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    verb, repo = b["run_name"].split("/", 1)
    ms = b["real_time"] / {"ns": 1e6, "us": 1e3, "ms": 1, "s": 1e-3}[b["time_unit"]]
    if "per_edge" in b:
        queries.append(f"{repo}: {verb} {ms * 1000:.1f} us over {int(b['edges'])} edges, "
                       f"{b['per_edge'] * 1e9:.1f} ns per edge")
        continue
    rows.setdefault(repo, {})[verb] = ms
for repo, verbs in rows.items():
    floor = verbs.pop("load_registry")
    fresh = verbs.pop("freshness_check")
    print(f"{repo}: load_registry {floor:.2f} ms (floor), freshness_check {fresh:.2f} ms")
    for verb, ms in verbs.items():
        line = f"  {verb:<14} {ms:9.2f} ms  {ms / floor:5.2f}x load"
        if verb == "closure":
            line += f"  {ms / (floor + fresh):5.2f}x load + freshness check"
        print(line)
print("\n".join(queries))
PY

# Whole processes, as a user runs them: each sub-verb's median wall time over
# that of `registry status-report` (the load, the frame, and a count).
now_ns() { date +%s%N; }
median_ms() {
  local samples=() start end
  for ((i = 0; i < reps; i++)); do
    start=$(now_ns)
    "$@" >/dev/null 2>&1 || [ $? -eq 1 ]
    end=$(now_ns)
    samples+=($((end - start)))
  done
  printf '%s\n' "${samples[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]/1e6}'
}
for repo in "${repos[@]}"; do
  bin=("$build/brackwell" --repo "$repo" registry)
  floor=$(median_ms "${bin[@]}" status-report)
  echo "$(basename "$repo") processes: status-report $floor ms (floor)"
  while read -r label args; do
    # shellcheck disable=SC2086
    ms=$(median_ms "${bin[@]}" $args)
    awk -v l="$label" -v m="$ms" -v f="$floor" 'BEGIN { printf "  %-14s %9.2f ms  %5.2fx\n", l, m, m / f }'
  done <<LIST
list list
list_json list --json
show show 001
impacts impacts --json
moves moves
plan plan --json
closure closure --request $repo/closure-request.json
LIST
done
