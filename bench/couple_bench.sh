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
#   waivers   the modified change with a pull-request text of WAIVERS
#             waivers (default 3000), each with its own Since value: the
#             history's commits, their abbreviations, commits that are not
#             ancestors and ids the repository does not hold. Floor: the
#             same couple run without a pull-request text; the difference
#             is what the waivers cost.
#
#   claimed   given a baseline binary (a build of main before the gate read
#             the merge base's owners): one claimed entry file changed, timed
#             with the baseline and with this binary back to back. The ratio
#             is what judging both ends of the change costs.
#
# Once per run, for reference: what the waivers' Since values cost asked one
# `git merge-base --is-ancestor` each, from a shell.
#
# Each repeat times couple and its floor back to back; the ratio is taken per
# repeat and the table shows the medians.
#
# Usage: bench/couple_bench.sh [BRACKWELL_BINARY [BASELINE_BINARY]]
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
baseline=${2:-${BASELINE_BIN:-}}
if [ -n "$baseline" ]; then
  baseline=$(realpath "$baseline")
  [ -x "$baseline" ] || { echo "couple_bench: no baseline binary at $baseline" >&2; exit 2; }
fi

source "$top/bench/bench_lib.sh"
source "$top/bench/change_history.sh"
make_change_history

# Both changes must reach a report, not an error that exits 1 as well.
for scenario in modified deleted; do
  g checkout -q "$scenario"
  verdict=$("$bin" --repo "$repo" couple --base main --json || true)
  python3 -c 'import json, sys; assert "report" in json.loads(sys.argv[1]), sys.argv[1]' "$verdict"
done

if [ -n "$baseline" ]; then
  g checkout -q -b claimed main
  claimed_file=$(cd "$repo" && find crates -name lib.rs | sort | head -1)
  echo "// a claimed change" >> "$repo/$claimed_file"
  "$bin" --repo "$repo" index >/dev/null 2>&1
  g commit -qam "claimed"
  # Both must find the drift: a run that fails early would time nothing.
  for b in "$baseline" "$bin"; do
    verdict=$("$b" --repo "$repo" couple --base main --json || true)
    python3 -c 'import json, sys; assert json.loads(sys.argv[1])["report"]["violations"], sys.argv[1]' \
      "$verdict"
  done
fi

changed=$(g diff --name-only main...modified | wc -l)
removed=$(g diff --name-only --diff-filter=D main...deleted | wc -l)

waivers=${WAIVERS:-3000}
body="$out/couple-pr-body.md"
g rev-list --all | python3 -c '
import random, sys
count, path = int(sys.argv[1]), sys.argv[2]
since = []
for commit in sys.stdin.read().split():  # every commit, then its abbreviations
    since += [commit[:n] for n in range(40, 3, -1)]
rng = random.Random(1)
since = list(dict.fromkeys(since))
while len(since) < count:
    since = list(dict.fromkeys(since + ["%040x" % rng.getrandbits(160)]))
with open(path, "w") as out:
    for i, s in enumerate(since[:count]):
        out.write(f"Spec-Drift-Waiver: waiver {i}\nSpec-Drift-Waiver-Paths: nowhere/{i}/\n")
        out.write(f"Spec-Drift-Waiver-Since: {s}\n")
' "$waivers" "$body"
[ "$(grep -c -- '-Since: ' "$body")" -eq "$waivers" ] || { echo "couple_bench: short body" >&2; exit 1; }

g checkout -q modified
{ "$bin" --repo "$repo" couple --base main --pr-body "$body" --json || true; } |
  python3 -c 'import json, sys; assert len(json.load(sys.stdin)["report"]["waivers"]) == int(sys.argv[1])' \
    "$waivers"

waivers_floor() { "$bin" --repo "$repo" couple --base main; }
waivers_run() { "$bin" --repo "$repo" couple --base main --pr-body "$body"; }
one_child_each() {
  local since
  while read -r since; do
    g merge-base --is-ancestor --end-of-options "$since" modified 2>/dev/null || true
  done < <(sed -n 's/^Spec-Drift-Waiver-Since: //p' "$body")
}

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
  if [ -n "$baseline" ]; then
    g checkout -q claimed
    floor=$(time_ns "$baseline" --repo "$repo" couple --base main)
    couple=$(time_ns "$bin" --repo "$repo" couple --base main)
    samples[claimed]+="$floor $couple;"
  fi
  g checkout -q modified
  floor=$(time_ns waivers_floor)
  couple=$(time_ns waivers_run)
  samples[waivers]+="$floor $couple;"
done
g checkout -q modified
one_child=$(time_ns one_child_each)

echo "couple over $(find "$repo" -path "$repo/.git" -prune -o -type f -print | wc -l) files," \
  "$(g rev-list --count main) commits, load $(cut -d' ' -f1-3 /proc/loadavg), $runs runs"
scenarios="modified deleted waivers"
[ -n "$baseline" ] && scenarios+=" claimed"
for scenario in $scenarios; do
  python3 - "$scenario" "${samples[$scenario]}" "$changed" "$removed" "$waivers" <<'EOF'
import statistics, sys
scenario, raw, changed, removed, waivers = sys.argv[1:6]
pairs = [tuple(int(x) for x in s.split()) for s in raw.split(";") if s]
floor = statistics.median(p[0] for p in pairs) / 1e6
couple = statistics.median(p[1] for p in pairs) / 1e6
ratio = statistics.median(p[1] / p[0] for p in pairs)
if scenario == "claimed":
    print(f"  {scenario:9} (1 claimed file): baseline {floor:8.1f} ms  couple {couple:8.1f} ms  "
          f"ratio {ratio:.2f}")
elif scenario == "waivers":
    extra = statistics.median(p[1] - p[0] for p in pairs) / 1e6
    print(f"  {scenario:9} ({changed} modified, {waivers} Since values): no waiver {floor:8.1f} ms"
          f"  waivers {couple:8.1f} ms  +{extra:.1f} ms  ratio {ratio:.2f}")
else:
    what = f"{changed} modified" + (f", {removed} deleted" if scenario == "deleted" else "")
    print(f"  {scenario:9} ({what}): floor {floor:8.1f} ms  couple {couple:8.1f} ms  "
          f"ratio {ratio:.2f}")
EOF
done
echo "  for reference, one merge-base --is-ancestor per Since value, from a shell:" \
  "$(awk -v ns="$one_child" 'BEGIN {printf "%.1f", ns / 1e6}') ms"
