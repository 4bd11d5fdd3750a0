#!/usr/bin/env bash
# `index` and `index check` on generated Rust and TypeScript workspaces of
# growing size, beside the parse-only floor of their sources, on one thread
# and all cores.
# Usage: bench/index_bench.sh BUILD_DIR [OUT_DIR]
# Settings: SIZES (files per package, default "12 25 50"), RUNS (default 5),
# CRATES, PACKAGES, ITEMS, SEED.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: bench/index_bench.sh BUILD_DIR [OUT_DIR]}
out=${2:-$top/bench/out}
bench="$build/bench/index_bench"
[ -x "$bench" ] || { echo "no $bench: build the index_bench target" >&2; exit 2; }

for files in ${SIZES:-12 25 50}; do
  tree="$out/index-$files"
  rm -rf "$tree"
  python3 "$top/bench/gen_index_workspace.py" --out "$tree" --crates "${CRATES:-20}" \
    --packages "${PACKAGES:-20}" --files "$files" --items "${ITEMS:-30}" --seed "${SEED:-1}"
  echo "== $files files per package"
  "$bench" "$tree" "${RUNS:-5}"
done
