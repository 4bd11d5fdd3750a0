#!/usr/bin/env bash
# Times `delta` on the couple benchmark's workspace and history (a change of
# MODIFIED sources on the branch `modified`) beside a floor measured in the
# same run: the merge-base tree and the head tree materialised through
# private indexes with git, and `index` run in each.
#
# Each repeat times delta and its floor back to back; the ratio is taken per
# repeat and the table shows the medians.
#
# Usage: bench/delta_bench.sh [BRACKWELL_BINARY]
# Environment: RUNS (default 7), CRATES and PACKAGES (default 20 each),
# FILES per package (default 50), HISTORY commits (default 50), MODIFIED
# (default 300), SEED (default 1), OUT (default bench/out).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$(realpath "${1:-${BRACKWELL_BIN:-$top/build/release/brackwell}}")
runs=${RUNS:-7}
out=${OUT:-$top/bench/out}
repo="$out/delta-repo"
[ -x "$bin" ] || { echo "delta_bench: no brackwell binary at $bin" >&2; exit 2; }

source "$top/bench/bench_lib.sh"
source "$top/bench/change_history.sh"
make_change_history
g checkout -q modified

# The change must reach a report that classifies every changed path.
changed=$(g diff --name-only main...modified | wc -l)
verdict=$("$bin" --repo "$repo" delta --base main --json)
python3 - "$verdict" "$changed" <<'EOF_CHECK'
import json, sys
report = json.loads(sys.argv[1])["report"]
assert len(report["changes"]) == int(sys.argv[2]), (len(report["changes"]), sys.argv[2])
EOF_CHECK

floor() {
  local tmp side rev
  tmp=$(mktemp -d)
  for side in base head; do
    if [ "$side" = base ]; then rev=$(g merge-base main modified); else rev=$(g rev-parse modified); fi
    GIT_INDEX_FILE="$tmp/$side.index" g read-tree --end-of-options "$rev"
    GIT_INDEX_FILE="$tmp/$side.index" g checkout-index --all --force "--prefix=$tmp/$side/"
    "$bin" --repo "$tmp/$side" index >/dev/null
  done
  rm -rf "$tmp"
}

samples=""
for ((r = 0; r < runs; r++)); do
  floor_ns=$(time_ns floor)
  delta_ns=$(time_ns "$bin" --repo "$repo" delta --base main --head modified)
  samples+="$floor_ns $delta_ns;"
done

echo "delta over $(find "$repo" -path "$repo/.git" -prune -o -type f -print | wc -l) files," \
  "$(g rev-list --count main) commits, $changed changed paths," \
  "load $(cut -d' ' -f1-3 /proc/loadavg), $runs runs"
python3 - "$samples" <<'EOF_TABLE'
import statistics, sys
pairs = [tuple(int(x) for x in s.split()) for s in sys.argv[1].split(";") if s]
floor = statistics.median(p[0] for p in pairs) / 1e6
delta = statistics.median(p[1] for p in pairs) / 1e6
ratio = statistics.median(p[1] / p[0] for p in pairs)
print(f"  floor {floor:8.1f} ms  delta {delta:8.1f} ms  ratio {ratio:.2f}")
EOF_TABLE
