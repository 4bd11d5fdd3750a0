#!/usr/bin/env bash
# Times `compile`, `compile --check` and `lint` on synthetic corpora beside a
# floor measured in the same run (bench/compile_bench.py says how).
#
# Usage: bench/compile_bench.sh [BRACKWELL_BINARY]
# Environment:
#   CORPORA  corpora to time (default "999 999x10 654x3-light"): N specs, xS
#            for bodies S times longer, -light for frontmatter of the required
#            keys only
#   RUNS     rounds per corpus (default 9)
#   CORE     the core of the one-core figures (default: the last one allowed)
#   SEED     generator seed (default 1)
#   OUT      where the corpora are written (default bench/out)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
args=(--bin "${1:-${BRACKWELL_BIN:-$top/build/release/brackwell}}")
[ -n "${CORPORA:-}" ] && args+=(--corpora "$CORPORA")
[ -n "${RUNS:-}" ] && args+=(--runs "$RUNS")
[ -n "${CORE:-}" ] && args+=(--core "$CORE")
[ -n "${SEED:-}" ] && args+=(--seed "$SEED")
[ -n "${OUT:-}" ] && args+=(--out "$OUT")
exec python3 "$top/bench/compile_bench.py" "${args[@]}"
