#!/usr/bin/env bash
# `brackwell-report html` on a generated corpus of 654 specs, against the
# budget the same run measures: `check` plus twice `compile`. The site is
# timed without the graph's layout (a `dot` that fails at once stands in,
# so the report writes everything but the laid-out graph), and the layout
# on its own (`dot -Tsvg` over the graph the report wrote).
# Usage: bench/report_bench.sh [BUILD_DIR]   (a Release build)
# Environment: COUNT (default 654), RULES (how many rule headings each generated
# document gets, default 11-21), REPS (default 5), SEED (default 1), OUT (default bench/out), CPU
# (set: time the CPU each process used, user and system, not the wall clock).
# Pin it to one core (taskset -c N) for the figures the budget speaks of.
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
python3 "$top/bench/gen_corpus.py" --out "$repo" --count "$count" --seed "${SEED:-1}" \
  --rules "${RULES:-11-21}"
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
cpu_file="$out/report-cpu"
# The CPU a process used, in nanoseconds, exit status as time_ns takes it.
cpu_ns() {
  local status
  set +e
  /usr/bin/time -f '%U %S' -o "$cpu_file" "$@" >/dev/null 2>&1
  status=$?
  set -e
  if [ "$status" -gt 1 ]; then
    echo "$(basename "$0"): '$*' exited $status" >&2
    exit 1
  fi
  # A status other than 0 comes first, on a line of its own.
  tail -n 1 "$cpu_file" | awk '{printf "%d\n", ($1 + $2) * 1e9}'
}
timer=time_ns
[ -n "${CPU:-}" ] && timer=cpu_ns
# A site written anew each time: the previous one is removed untimed.
time_report() {
  for _ in $(seq "$reps"); do
    rm -rf "$site"
    "$timer" env "$@" "$report" --repo "$repo" html --out "$site"
  done | median_ms
}

check_ms=$(for _ in $(seq "$reps"); do "$timer" "$bw" --repo "$repo" check; done | median_ms)
compile_ms=$(for _ in $(seq "$reps"); do "$timer" "$bw" --repo "$repo" compile; done | median_ms)
site_ms=$(time_report PATH="$stub:$PATH")
rm -rf "$site"
"$report" --repo "$repo" html --out "$site" >/dev/null
layout_ms=$(for _ in $(seq "$reps"); do "$timer" dot -Tsvg "$site/graph.dot"; done | median_ms)
full_ms=$(time_report PATH="$PATH")

python3 - "${CPU:+cpu}" "$count" "$check_ms" "$compile_ms" "$site_ms" "$layout_ms" "$full_ms" <<'PY'
import sys
cpu, count = sys.argv[1] == "cpu", sys.argv[2]
check, compile_, site, layout, full = map(float, sys.argv[3:])
budget = check + 2 * compile_
print(f"{count} specs ({'CPU' if cpu else 'wall'}): check {check:.1f} ms, compile {compile_:.1f} ms, budget check + 2x compile {budget:.1f} ms")
print(f"  site without layout {site:.1f} ms  ({site / budget:.2f}x budget) {'within' if site <= budget else 'OVER'}")
print(f"  graph layout (dot -Tsvg) {layout:.1f} ms; whole report {full:.1f} ms")
PY
