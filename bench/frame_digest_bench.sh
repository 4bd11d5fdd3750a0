#!/usr/bin/env bash
# The frame digest over a tree of files beside two floors measured in the same
# run: frame_digest_bench's in-process read-and-SHA-256 of the same files, and
# one `sha256sum` over all their bytes (`xargs cat | sha256sum`). Medians.
# Usage: bench/frame_digest_bench.sh BUILD_DIR [TREE_DIR]
# Without TREE_DIR a tree is generated (gen_sources.py; CRATES, FILES, ITEMS).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: bench/frame_digest_bench.sh BUILD_DIR [TREE_DIR]}
runs=${RUNS:-5}
bench="$build/bench/frame_digest_bench"
[ -x "$bench" ] || { echo "no $bench: build the frame_digest_bench target" >&2; exit 2; }
tree=${2:-}
if [ -z "$tree" ]; then
  tree=$top/bench/out/frame
  rm -rf "$tree"
  python3 "$top/bench/gen_sources.py" --out "$tree" --crates "${CRATES:-40}" --packages 0 \
    --files "${FILES:-100}" --items "${ITEMS:-40}" --seed 1
fi

"$bench" "$tree" "$runs"
times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  find "$tree" -type f -print0 | sort -z | xargs -0 cat | sha256sum >/dev/null
  times+=($(( ($(date +%s%N) - start) / 1000000 )))
done
echo "ms sha256sum $(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")"
