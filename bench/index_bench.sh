#!/usr/bin/env bash
# `index` and `index check` on a generated Rust and TypeScript workspace,
# beside the parse-only floor of its sources, on one thread and all cores.
# Usage: bench/index_bench.sh BUILD_DIR [TREE_DIR]
# Settings: RUNS (default 5), CRATES, PACKAGES, FILES, ITEMS, SEED.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: bench/index_bench.sh BUILD_DIR [TREE_DIR]}
tree=${2:-$top/bench/out/index}
bench="$build/bench/index_bench"
[ -x "$bench" ] || { echo "no $bench: build the index_bench target" >&2; exit 2; }

rm -rf "$tree"
python3 "$top/bench/gen_index_workspace.py" --out "$tree" --crates "${CRATES:-20}" \
  --packages "${PACKAGES:-20}" --files "${FILES:-50}" --items "${ITEMS:-30}" --seed "${SEED:-1}"
"$bench" "$tree" "${RUNS:-5}"
