#!/usr/bin/env bash
# `brackwell-report html` on a generated corpus of 654 specs, against the
# budget the same run measures: `check` plus twice `compile`. The site is
# timed without the graph's layout (a `dot` that fails at once stands in,
# so the report writes everything but the laid-out graph), and the layout
# on its own (`dot -Tsvg` over the graph the report wrote).
# Usage: bench/report_bench.sh [BUILD_DIR]   (a Release build)
# Environment: COUNT (default 654), REPS (default 5), SEED (default 1), OUT (default bench/out).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build/release}
count=${COUNT:-654}
reps=${REPS:-5}
out=${OUT:-$top/bench/out}
# shellcheck source=bench/bench_lib.sh
source "$top/bench/bench_lib.sh"
bw="$build/brackwell"
report="$build/brackwell-report"
for program in "$bw" "$report"; do
  [ -x "$program" ] || { echo "report_bench: build $program first" >&2; exit 2; }
done

repo="$out/report-$count"
rm -rf "$repo"
mkdir -p "$repo"
python3 "$top/bench/gen_corpus.py" --out "$repo" --count "$count" --seed "${SEED:-1}"
"$bw" --repo "$repo" compile >/dev/null || [ $? -eq 1 ]
"$bw" --repo "$repo" index >/dev/null || [ $? -eq 1 ]
git -C "$repo" init -q
git -C "$repo" add -A
git -C "$repo" -c user.name=bench -c user.email=bench@localhost commit -qm corpus

stub="$out/report-no-dot"
mkdir -p "$stub"
printf '#!/bin/sh\nexit 1\n' >"$stub/dot"
chmod +x "$stub/dot"

site="$out/report-site"
run_report() { rm -rf "$site"; "$report" --repo "$repo" html --out "$site"; }
run_report_no_layout() { rm -rf "$site"; PATH="$stub:$PATH" "$report" --repo "$repo" html --out "$site"; }

check_ms=$(for _ in $(seq "$reps"); do time_ns "$bw" --repo "$repo" check; done | median_ms)
compile_ms=$(for _ in $(seq "$reps"); do time_ns "$bw" --repo "$repo" compile; done | median_ms)
site_ms=$(for _ in $(seq "$reps"); do time_ns run_report_no_layout; done | median_ms)
run_report >/dev/null
layout_ms=$(for _ in $(seq "$reps"); do time_ns dot -Tsvg "$site/graph.dot"; done | median_ms)
full_ms=$(for _ in $(seq "$reps"); do time_ns run_report; done | median_ms)

python3 - "$count" "$check_ms" "$compile_ms" "$site_ms" "$layout_ms" "$full_ms" <<'PY'
import sys
count, check, compile_, site, layout, full = sys.argv[1], *map(float, sys.argv[2:])
budget = check + 2 * compile_
print(f"{count} specs: check {check:.1f} ms, compile {compile_:.1f} ms, budget check + 2x compile {budget:.1f} ms")
print(f"  site without layout {site:.1f} ms  ({site / budget:.2f}x budget) {'within' if site <= budget else 'OVER'}")
print(f"  graph layout (dot -Tsvg) {layout:.1f} ms; whole report {full:.1f} ms")
PY
