#!/usr/bin/env bash
# Symbol extraction over a generated tree: symbols_bench's own medians (the
# tables and the parse-only floor, on one thread and on all cores), then
# `ctags -R` over the same tree, with the ratio of each to the floor.
# Usage: bench/symbols_bench.sh BUILD_DIR [TREE_DIR]
# Settings: RUNS (default 5), CRATES, PACKAGES, FILES, ITEMS, SEED.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: bench/symbols_bench.sh BUILD_DIR [TREE_DIR]}
tree=${2:-$top/bench/out/symbols}
runs=${RUNS:-5}
bench="$build/bench/symbols_bench"
[ -x "$bench" ] || { echo "no $bench: build the symbols_bench target" >&2; exit 2; }

rm -rf "$tree"
python3 "$top/bench/gen_sources.py" --out "$tree" --crates "${CRATES:-20}" \
  --packages "${PACKAGES:-20}" --files "${FILES:-50}" --items "${ITEMS:-30}" --seed "${SEED:-1}"
report=$("$bench" "$tree" "$runs")
echo "$report"

if ! command -v ctags >/dev/null; then
  echo "ctags: not installed (apt-get install universal-ctags)"
  exit 0
fi
tags=$(mktemp)
trap 'rm -f "$tags"' EXIT
times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  ctags -R -f "$tags" "$tree"
  times+=($(( ($(date +%s%N) - start) / 1000000 )))
done
ctags_ms=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
floor=$(echo "$report" | awk '$1 == "ms" && $2 == "parse-floor-1" {print $3}')
tables=$(echo "$report" | awk '$1 == "ms" && $2 == "tables-1" {print $3}')
echo "ms ctags-R ${ctags_ms} ($(wc -l < "$tags") tags)"
awk -v c="$ctags_ms" -v f="$floor" -v t="$tables" \
  'BEGIN {printf "ratio ctags/floor-1 %.2f, tables-1/ctags %.2f\n", c / f, t / c}'
