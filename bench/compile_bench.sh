#!/usr/bin/env bash
# Times `compile`, `compile --check` and `lint` on synthetic corpora and on a
# hostile spec beside floors measured in the same run (bench/compile_bench.py
# says how).
#
# Usage: bench/compile_bench.sh [BRACKWELL_BINARY [BASELINE_BINARY]]
# Environment:
#   CORPORA  corpora to time (default "999 654r11_21 999x10 654x3-light"): N
#            specs, xS for bodies S times longer, rLO_HI for LO to HI rule
#            sections a spec, -light for frontmatter of the required keys only
#   HOSTILE  sizes in MB of the one-spec hostile repositories (default "1 4 16")
#   FLOOR_DIR  the directory of compile_floor.c (default ../shared/floor)
#   BASELINE   a binary built from main, timed in the same rounds
#   CPU      set: time the CPU each process used instead of the wall clock
#   RUNS     rounds per corpus (default 9)
#   CORE     the core of the one-core figures (default: the last one allowed)
#   SEED     generator seed (default 1)
#   OUT      where the corpora are written (default bench/out)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
args=(--bin "${1:-${BRACKWELL_BIN:-$top/build/release/brackwell}}")
baseline=${2:-${BASELINE:-}}
[ -n "$baseline" ] && args+=(--baseline "$baseline")
[ -n "${FLOOR_DIR:-}" ] && args+=(--floor-dir "$FLOOR_DIR")
[ -n "${HOSTILE+set}" ] && args+=(--hostile "$HOSTILE")
[ -n "${CORPORA:-}" ] && args+=(--corpora "$CORPORA")
[ -n "${RUNS:-}" ] && args+=(--runs "$RUNS")
[ -n "${CPU:-}" ] && args+=(--cpu)
[ -n "${CORE:-}" ] && args+=(--core "$CORE")
[ -n "${SEED:-}" ] && args+=(--seed "$SEED")
[ -n "${OUT:-}" ] && args+=(--out "$OUT")
exec python3 "$top/bench/compile_bench.py" "${args[@]}"
