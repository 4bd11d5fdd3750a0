#!/usr/bin/env bash
# Generates workspaces of growing size with gen_workspace.py (half Cargo
# crates, half npm packages) and runs discovery_bench on them, repeated, with
# medians. Discovery's per-package time should stay flat as N grows; the
# floor is reading the same manifests' bytes.
#
# Usage: bench/discovery_bench.sh [DISCOVERY_BENCH_BINARY]
# Environment: SIZES (default "200 400 800 1600"), REPS (default 5), OUT
# (default bench/out).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-$top/build/release/bench/discovery_bench}
sizes=${SIZES:-"200 400 800 1600"}
reps=${REPS:-5}
out=${OUT:-$top/bench/out}

if [ ! -x "$bin" ]; then
  echo "discovery_bench: no binary at $bin; build it with -DBRACKWELL_BENCH=ON:" >&2
  echo "  cmake --build build/release --target discovery_bench" >&2
  exit 2
fi

dirs=()
for n in $sizes; do
  dir="$out/workspace-$n"
  found=$(python3 "$top/bench/gen_workspace.py" --out "$dir" --cargo $((n / 2)) --npm $((n - n / 2)))
  echo "workspace-$n: $found packages expected" >&2
  dirs+=("$dir")
done
exec "$bin" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true "${dirs[@]}"
