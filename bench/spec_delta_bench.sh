#!/usr/bin/env bash
# Times `delta` over a branch that commits one spec document with KEYS
# frontmatter keys of its own, beside `compile --check` of the same head in
# the same repeat. A branch chooses the size of its documents, so the ratio
# must not grow with the number of keys.
#
# For each size, a repository with one small spec is committed on main and
# the branch `big` gives that spec KEYS keys more (about 20 bytes each); both
# commits carry their compiled registry and index. Each repeat times
# `compile --check` in the head and `delta --base main --head big` back to
# back; the table shows the median wall times, the median per-repeat ratio
# of wall times and that of CPU times (each process with the children it
# waited for), which a loaded machine disturbs less, and the median wall
# time of delta over an empty range of the same repository (what delta
# costs whatever the change: its git commands and both trees written out).
#
# Usage: bench/spec_delta_bench.sh [BRACKWELL_BINARY]
# Environment: SIZES (default "10000 60000 200000"), RUNS (default 5), LIMIT
# (the largest ratio accepted, default 3; a larger one exits 1), OUT
# (default bench/out).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$(realpath "${1:-${BRACKWELL_BIN:-$top/build/release/brackwell}}")
runs=${RUNS:-5}
limit=${LIMIT:-3}
out=${OUT:-$top/bench/out}
[ -x "$bin" ] || { echo "spec_delta_bench: no brackwell binary at $bin" >&2; exit 2; }

export GIT_AUTHOR_NAME=bench GIT_AUTHOR_EMAIL=bench@example.invalid
export GIT_COMMITTER_NAME=bench GIT_COMMITTER_EMAIL=bench@example.invalid
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
g() { git -C "$repo" "$@"; }

# The spec document with $1 keys after the required ones.
write_spec() {
  python3 - "$repo/specs/001-big/spec.md" "$1" <<'EOF_SPEC'
import sys
path, keys = sys.argv[1], int(sys.argv[2])
with open(path, "w") as f:
    f.write("---\nid: 001-big\ntitle: Big\nstatus: draft\ncreated: 2026-01-01\nsummary: s\n")
    f.writelines(f"key{i:06d}: v{i:06d}\n" for i in range(keys))
    f.write("---\n# Big\n\n## Scope\n\nText.\n")
EOF_SPEC
}

commit_built() {
  "$bin" --repo "$repo" compile >/dev/null 2>&1 || true
  "$bin" --repo "$repo" index >/dev/null 2>&1 || true
  g add -A && g commit -qm "$1"
}

rows=""
for keys in ${SIZES:-10000 60000 200000}; do
  repo="$out/spec-delta-$keys"
  rm -rf "$repo"
  mkdir -p "$repo/specs/001-big"
  g init -q -b main
  write_spec 0
  commit_built "one spec"
  g checkout -q -b big
  write_spec "$keys"
  commit_built "$keys keys"

  # The change must reach a report that classifies the spec document.
  verdict=$("$bin" --repo "$repo" delta --base main --head big --json || true)
  python3 - "$verdict" <<'EOF_CHECK'
import json, sys
changes = json.loads(sys.argv[1])["report"]["changes"]
spec = [c for c in changes if c["path"] == "specs/001-big/spec.md"]
assert spec and "requirement" in spec[0]["classes"], changes
EOF_CHECK

  rows+="$keys $(stat -c %s "$repo/specs/001-big/spec.md") $repo|"
done

echo "delta over one spec document of KEYS frontmatter keys beside compile --check of the" \
  "same head, load $(cut -d' ' -f1-3 /proc/loadavg), $runs runs"
python3 - "$bin" "$runs" "$limit" "$rows" <<'EOF_TABLE'
import os, statistics, subprocess, sys, time

binary, runs, limit, rows = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]


def timed(argv):
    """Wall seconds and CPU seconds (the process and the children it waited for)."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) > 1:
        sys.exit(f"spec_delta_bench: {argv} exited {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_utime + usage.ru_stime


print(f"  {'keys':>8} {'MB':>5} {'delta s':>8} {'check s':>8} {'ratio':>6}   {'cpu ratio':>9}"
      f"   {'no change s':>11}")
worst = 0.0
for row in filter(None, rows.split("|")):
    keys, size, repo = row.split(" ", 2)
    pairs = []
    for _ in range(runs):
        check = timed([binary, "--repo", repo, "compile", "--check"])
        delta = timed([binary, "--repo", repo, "delta", "--base", "main", "--head", "big"])
        fixed = timed([binary, "--repo", repo, "delta", "--base", "main", "--head", "main"])
        pairs.append((check, delta, fixed))
    check = statistics.median(p[0][0] for p in pairs)
    delta = statistics.median(p[1][0] for p in pairs)
    ratio = statistics.median(p[1][0] / p[0][0] for p in pairs)
    cpu = statistics.median(p[1][1] / p[0][1] for p in pairs)
    fixed = statistics.median(p[2][0] for p in pairs)
    worst = max(worst, ratio)
    print(f"  {int(keys):>8} {int(size) / 1e6:>5.1f} {delta:>8.3f} {check:>8.3f} {ratio:>6.2f}"
          f"   {cpu:>9.2f}   {fixed:>11.3f}", flush=True)
if worst > limit:
    sys.exit(f"spec_delta_bench: ratio {worst:.2f} is above {limit:g}")
EOF_TABLE
