#!/usr/bin/env bash
# `brackwell-report html` on a generated corpus of 654 specs, against the
# budget the same run measures: `check` plus twice `compile`. The site is
# timed without the graphs' layout (a `dot` that fails at once stands in,
# so the report writes every page, the corpus graph's and each spec's
# graph given to a `dot` that lays out nothing), and the layout on its own
# (`dot -Tsvg` over the corpus graph the report wrote) and in all (the
# whole report with Graphviz's `dot`).
# With MONOREPO set, the same on a generated Cargo monorepo at a tenth, a
# half and the whole of 20,000 files in 200 crates with 999 specs (four
# module and four symbol claims each, bench/gen_monorepo.py): the site's
# cost must grow with the corpus, as check's and compile's do.
# Usage: bench/report_bench.sh [BUILD_DIR]   (a Release build)
# Environment: COUNT (default 654), RULES (how many rule headings each generated
# document gets, default 11-21), REPS (default 5; 1 with MONOREPO), SEED (default 1), OUT
# (default bench/out), CPU (set: time the CPU each process used, user and system, not the wall
# clock), MONOREPO (set: the three monorepo sizes instead), SIZES (with MONOREPO: the sizes as
# CRATES:SPECS, default "20:100 100:500 200:999").
# check, compile and the site without layout are taken in turns, and the ratio printed is
# the median of the turns' ratios: a burst of load elsewhere then weighs on both sides.
# Pin it to one core (taskset -c N) for the figures the budget speaks of.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$top/build/release}
count=${COUNT:-654}
if [ -n "${MONOREPO:-}" ]; then reps=${REPS:-1}; else reps=${REPS:-5}; fi
out=${OUT:-$top/bench/out}
# shellcheck source=bench/bench_lib.sh
source "$top/bench/bench_lib.sh"
bw="$build/brackwell"
report="$build/brackwell-report"
floor="$build/bench/site_floor"
for program in "$bw" "$report" "$floor"; do
  [ -x "$program" ] || { echo "report_bench: build $program first" >&2; exit 2; }
done

stub="$out/report-no-dot"
mkdir -p "$stub"
printf '#!/bin/sh\nexit 1\n' >"$stub/dot"
chmod +x "$stub/dot"

# The generated repository compiled, indexed and committed.
commit_repo() {
  "$bw" --repo "$1" compile >/dev/null || [ $? -eq 1 ]
  "$bw" --repo "$1" index >/dev/null || [ $? -eq 1 ]
  git -C "$1" init -q
  git -C "$1" add -A
  git -C "$1" -c user.name=bench -c user.email=bench@localhost commit -qm corpus
}

site="$out/report-site"
# The CPU a process and its children used, user and system, in nanoseconds,
# exit status as time_ns takes it. Read from wait4 to the microsecond: the
# hundredths /usr/bin/time gives are a tenth of a compile here.
cpu_ns() {
  local status ns
  set +e
  ns=$(python3 -c '
import os, sys
pid = os.fork()
if pid == 0:
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 1)
    os.dup2(null, 2)
    try:
        os.execvp(sys.argv[1], sys.argv[1:])
    finally:
        os._exit(127)
_, status, usage = os.wait4(pid, 0)
print(round((usage.ru_utime + usage.ru_stime) * 1e9))
sys.exit(os.waitstatus_to_exitcode(status) if os.waitstatus_to_exitcode(status) >= 0 else 128)
' "$@")
  status=$?
  set -e
  if [ "$status" -gt 1 ]; then
    echo "$(basename "$0"): '$*' exited $status" >&2
    exit 1
  fi
  echo "$ns"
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

# Times one repository; $1 the repository, $2 what it is.
measure() {
  local repo=$1 what=$2 turns="$out/report-turns"
  # check, compile and the site taken in turns, so that a burst of load
  # elsewhere weighs on both sides of a turn's ratio.
  : >"$turns"
  for _ in $(seq "$reps"); do
    local check_ns compile_ns site_ns markdown_ms write_ms
    check_ns=$("$timer" "$bw" --repo "$repo" check)
    compile_ns=$("$timer" "$bw" --repo "$repo" compile)
    rm -rf "$site"
    site_ns=$("$timer" env PATH="$stub:$PATH" "$report" --repo "$repo" html --out "$site")
    # The floor, timed inside its own process as CPU: cmark-gfm over the
    # same bodies, and the site just written written and hashed anew.
    markdown_ms=$("$floor" markdown "$repo" 2>/dev/null)
    rm -rf "$site.floor"
    write_ms=$("$floor" write "$site" "$site.floor" 2>/dev/null)
    rm -rf "$site.floor"
    echo "$check_ns $compile_ns $site_ns $markdown_ms $write_ms" >>"$turns"
  done
  rm -rf "$site"
  "$report" --repo "$repo" html --out "$site" >/dev/null
  layout_ms=$(for _ in $(seq "$reps"); do "$timer" dot -Tsvg "$site/graph.dot"; done | median_ms)
  full_ms=$(time_report PATH="$PATH")

python3 - "${CPU:+cpu}" "$what" "$turns" "$layout_ms" "$full_ms" <<'PY'
import statistics
import sys
cpu, count, turns = sys.argv[1] == "cpu", sys.argv[2], sys.argv[3]
layout, full = map(float, sys.argv[4:])
rows = [[float(x) for x in line.split()] for line in open(turns) if line.strip()]
rows = [[c / 1e6, k / 1e6, s / 1e6, m, w] for c, k, s, m, w in rows]
check, compile_, site, markdown, write = (statistics.median(column) for column in zip(*rows))
budget = check + 2 * compile_
ratio = statistics.median(s / (c + 2 * k) for c, k, s, _, _ in rows)
print(f"{count} ({'CPU' if cpu else 'wall'}): check {check:.1f} ms, compile {compile_:.1f} ms, budget check + 2x compile {budget:.1f} ms")
print(f"  site without layout {site:.1f} ms  ({ratio:.2f}x budget, the median of {len(rows)} turns' ratios) {'within' if ratio <= 1 else 'OVER'}")
print(f"  floor (CPU, in-process): cmark-gfm alone over the bodies {markdown:.1f} ms, the site's files written and hashed {write:.1f} ms;")
print(f"    the site beyond check {site - check:.1f} ms against 2x compile {2 * compile_:.1f} ms, of which the floor is {markdown + write:.1f} ms")
# The same taken turn by turn: where check alone moves between processes by
# more than the budget beyond it, the spread says whether the verdict is.
beyond = sorted(s - c for c, _, s, _, _ in rows)
print(f"    turn by turn, the site beyond check: median {statistics.median(beyond):.1f} ms, from {beyond[0]:.1f} to {beyond[-1]:.1f} ms")
print(f"  corpus graph layout alone (dot -Tsvg) {layout:.1f} ms; whole report {full:.1f} ms, of which layout of every graph {full - site:.1f} ms")
PY
}

if [ -z "${MONOREPO:-}" ]; then
  repo="$out/report-$count"
  rm -rf "$repo"
  mkdir -p "$repo"
  python3 "$top/bench/gen_corpus.py" --out "$repo" --count "$count" --seed "${SEED:-1}" \
    --rules "${RULES:-11-21}"
  commit_repo "$repo"
  measure "$repo" "$count specs"
  exit 0
fi
for size in ${SIZES:-20:100 100:500 200:999}; do
  crates=${size%%:*}
  specs=${size##*:}
  repo="$out/report-mono-$crates"
  rm -rf "$repo"
  mkdir -p "$repo"
  python3 "$top/bench/gen_monorepo.py" --out "$repo" --crates "$crates" --files 100 \
    --specs "$specs" --seed "${SEED:-1}"
  commit_repo "$repo"
  measure "$repo" "$((crates * 100)) Rust files in $crates crates, $specs specs"
done
