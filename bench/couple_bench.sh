#!/usr/bin/env bash
# Times `couple` on a generated workspace (the index benchmark's generator)
# with a generated history, beside a floor measured in the same run:
#
#   modified  a change of MODIFIED paths, none deleted. Floor: `index check`
#             and the git commands couple runs (the -U0 diff and the
#             name-status listing of the three-dot range), from a shell.
#   deleted   the same change with DELETED paths deleted as well. Floor: the
#             above, plus the merge base found, its tree materialised through
#             a private index, its paths listed, and `index` of that tree.
#
# Each repeat times couple and its floor back to back; the ratio is taken per
# repeat and the table shows the medians.
#
# Usage: bench/couple_bench.sh [BRACKWELL_BINARY]
# Environment: RUNS (default 7), CRATES and PACKAGES (default 20 each),
# FILES per package (default 50), HISTORY commits (default 50), MODIFIED
# (default 300), DELETED (default 20), SEED (default 1), OUT (default
# bench/out).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$(realpath "${1:-${BRACKWELL_BIN:-$top/build/release/brackwell}}")
runs=${RUNS:-7}
out=${OUT:-$top/bench/out}
repo="$out/couple-repo"
[ -x "$bin" ] || { echo "couple_bench: no brackwell binary at $bin" >&2; exit 2; }

source "$top/bench/bench_lib.sh"
source "$top/bench/change_history.sh"
make_change_history

# Both changes must reach a report, not an error that exits 1 as well.
for scenario in modified deleted; do
  g checkout -q "$scenario"
  verdict=$("$bin" --repo "$repo" couple --base main --json || true)
  python3 -c 'import json, sys; assert "report" in json.loads(sys.argv[1]), sys.argv[1]' "$verdict"
done

changed=$(g diff --name-only main...modified | wc -l)
removed=$(g diff --name-only --diff-filter=D main...deleted | wc -l)

git_floor() {  # git_floor HEAD
  g -c core.quotepath=false diff --no-color --no-ext-diff --no-textconv --src-prefix=a/ \
    --dst-prefix=b/ --inter-hunk-context=0 -U0 --no-renames --end-of-options "main...$1" -- >/dev/null
  g -c core.quotepath=false diff --name-status -z --no-renames --end-of-options "main...$1" -- >/dev/null
}
modified_floor() {
  "$bin" --repo "$repo" index check >/dev/null
  git_floor modified
}
deleted_floor() {
  "$bin" --repo "$repo" index check >/dev/null
  git_floor deleted
  local tmp base
  tmp=$(mktemp -d)
  base=$(g merge-base main deleted)
  GIT_INDEX_FILE="$tmp/base.index" g read-tree --end-of-options "$base"
  GIT_INDEX_FILE="$tmp/base.index" g checkout-index --all --force "--prefix=$tmp/base/"
  g -c core.quotepath=false ls-tree -r --name-only --full-tree -z --end-of-options "$base" >/dev/null
  "$bin" --repo "$tmp/base" index >/dev/null
  rm -rf "$tmp"
}

declare -A samples
for ((r = 0; r < runs; r++)); do
  for scenario in modified deleted; do
    g checkout -q "$scenario"
    floor=$(time_ns "${scenario}_floor")
    couple=$(time_ns "$bin" --repo "$repo" couple --base main)
    samples[$scenario]+="$floor $couple;"
  done
done

echo "couple over $(find "$repo" -path "$repo/.git" -prune -o -type f -print | wc -l) files," \
  "$(g rev-list --count main) commits, load $(cut -d' ' -f1-3 /proc/loadavg), $runs runs"
for scenario in modified deleted; do
  python3 - "$scenario" "${samples[$scenario]}" "$changed" "$removed" <<'EOF'
import statistics, sys
scenario, raw, changed, removed = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
pairs = [tuple(int(x) for x in s.split()) for s in raw.split(";") if s]
floor = statistics.median(p[0] for p in pairs) / 1e6
couple = statistics.median(p[1] for p in pairs) / 1e6
ratio = statistics.median(p[1] / p[0] for p in pairs)
what = f"{changed} modified" + (f", {removed} deleted" if scenario == "deleted" else "")
print(f"  {scenario:9} ({what}): floor {floor:8.1f} ms  couple {couple:8.1f} ms  ratio {ratio:.2f}")
EOF
done
