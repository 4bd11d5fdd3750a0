#!/usr/bin/env bash
# `content select` with 50 selectors (files, spec sections, symbols) on the
# index benchmark's generated workspace, committed with its registry and
# index, and `context packet` with the same 50 as members of a packet rooted
# at one spec, beside the floor of exporting the same commit with
# `git archive HEAD | tar -x` into a temporary directory and running
# `index check` there. Runs alternate, so that both share the machine's load;
# the ratio is the median of each repeat's own ratio. content select removes
# its export before it ends, so the time to remove the floor's directory is
# shown too, with the ratio it gives. Peak resident sizes are those of the
# `content select` and `context packet` processes and of the floor's
# `index check`.
# Usage: bench/content_bench.sh BUILD_DIR [OUT_DIR]
# Settings: SIZES (files per package, default "25 50"), RUNS (default 7),
# CRATES, PACKAGES, ITEMS, SEED.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: bench/content_bench.sh BUILD_DIR [OUT_DIR]}
out=${2:-$top/bench/out}
bin="$(cd "$build" && pwd)/brackwell"  # the runs below change directory
[ -x "$bin" ] || { echo "no $bin: build brackwell first" >&2; exit 2; }

for files in ${SIZES:-25 50}; do
  tree="$out/content-$files"
  rm -rf "$tree"
  python3 "$top/bench/gen_index_workspace.py" --out "$tree" --crates "${CRATES:-20}" \
    --packages "${PACKAGES:-20}" --files "$files" --items "${ITEMS:-30}" --seed "${SEED:-1}"
  # Content is served only from a fresh index without unresolved claims:
  # the claims the generator makes to name missing units go.
  sed -i "/::not_there'\|::gone'/d" "$tree"/specs/*/spec.md
  (
    cd "$tree"
    git init -q -b main
    git -c user.name=bench -c user.email=bench@example.com add -A
    "$bin" compile >/dev/null
    "$bin" index >/dev/null
    git add -A
    git -c user.name=bench -c user.email=bench@example.com commit -qm bench
    "$bin" check >/dev/null
  )
  echo "== $files files per package"
  BENCH_DIR="$top/bench" python3 - "$bin" "$tree" "${RUNS:-7}" <<'PY'
import glob, json, os, random, shutil, statistics, subprocess, sys, tempfile, time
sys.path.insert(0, os.path.join(os.environ["BENCH_DIR"]))
import child_peak
if not child_peak.GNU_TIME:
    print(child_peak.ABSENT_NOTE)

binary, tree, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
random.seed(1)
symbols = []
for shard in sorted(glob.glob(f"{tree}/.derived/codebase-index/by-spec/*.json")):
    for unit in json.load(open(shard))["mapping"].get("resolvedUnits", []):
        if unit["unit"]["kind"] == "symbol" and unit.get("locations"):
            symbols.append(unit["unit"]["id"])
sources = sorted(os.path.relpath(p, tree) for p in
                 glob.glob(f"{tree}/crates/*/src/**/*.rs", recursive=True) +
                 glob.glob(f"{tree}/packages/*/**/*.ts", recursive=True))
specs = sorted(os.path.basename(os.path.dirname(p)) for p in glob.glob(f"{tree}/specs/*/spec.md"))
selectors = ([{"kind": "file", "path": p} for p in random.sample(sources, 17)] +
             [{"kind": "spec-section", "spec": s, "anchor": "scope"} for s in random.sample(specs, 17)] +
             [{"kind": "symbol", "id": s} for s in random.sample(symbols, 16)])
request = os.path.join(tree, "..", f"request-{os.path.basename(tree)}.json")
json.dump({"selectors": selectors, "maxBytes": 1048576, "maxItems": 256}, open(request, "w"))
packet_request = os.path.join(tree, "..", f"packet-{os.path.basename(tree)}.json")
json.dump({"closure": {"root": specs[0]}, "consumerSchemaVersion": "1.0.0",
           "members": [{"selector": s, "requirement": "required"} for s in selectors],
           "maxBytes": 4194304, "maxItems": 512}, open(packet_request, "w"))


def timed(argv, **kw):
    """Wall seconds and peak resident KB of one process (the peak from a second run)."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, **kw)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv} failed")
    return elapsed, child_peak.peak_kb(argv, fallback_kb=usage.ru_maxrss)


select = [binary, "--repo", tree, "content", "select", "--request", request,
          "--repository", "bench", "--json"]
out = subprocess.run(select, capture_output=True, check=True).stdout
answer = json.loads(out)
assert answer["completeness"] == "complete" and len(answer["items"]) == 50, answer["omissions"]
served = sum(len(item["content"]) for item in answer["items"])
packet = [binary, "--repo", tree, "context", "packet", "--request", packet_request,
          "--repository", "bench", "--json"]
answer = json.loads(subprocess.run(packet, capture_output=True, check=True).stdout)
assert answer["completeness"] == "complete" and len(answer["members"]) == 51, answer["omissions"]

rows = {key: [] for key in ("select", "floor", "ratio", "removal", "with_removal", "select_kb",
                            "floor_kb", "packet", "packet_ratio", "packet_kb")}
for _ in range(runs):
    wall, kb = timed(select)
    packet_wall, packet_kb = timed(packet)
    scratch = tempfile.mkdtemp(prefix="brackwell-bench-")
    start = time.perf_counter()
    subprocess.run(f"git -C '{tree}' archive HEAD | tar -x -C '{scratch}'", shell=True, check=True)
    check_wall, check_kb = timed([binary, "--repo", scratch, "index", "check"])
    floor = time.perf_counter() - start
    # Not part of the floor, but content select must remove its export.
    start = time.perf_counter()
    shutil.rmtree(scratch)
    rows["removal"].append(time.perf_counter() - start)
    rows["with_removal"].append(wall / (floor + rows["removal"][-1]))
    rows["select"].append(wall)
    rows["floor"].append(floor)
    rows["ratio"].append(wall / floor)
    rows["select_kb"].append(kb)
    rows["floor_kb"].append(check_kb)
    rows["packet"].append(packet_wall)
    rows["packet_ratio"].append(packet_wall / floor)
    rows["packet_kb"].append(packet_kb)

tree_bytes = int(subprocess.run(f"git -C '{tree}' archive HEAD | wc -c", shell=True,
                                capture_output=True, check=True, text=True).stdout)
median = statistics.median
print(f"tree {tree_bytes / 1e6:.1f} MB ({len(sources)} sources), {len(selectors)} selectors, "
      f"{served / 1e3:.0f} KB served")
print(f"  content select  {median(rows['select']) * 1000:7.0f} ms  peak {max(rows['select_kb']) / 1024:5.1f} MB")
print(f"  floor           {median(rows['floor']) * 1000:7.0f} ms  peak {max(rows['floor_kb']) / 1024:5.1f} MB"
      "  (git archive | tar -x, then index check)")
print(f"  ratio           {median(rows['ratio']):7.2f}  (median of {runs} repeats)")
print(f"  context packet  {median(rows['packet']) * 1000:7.0f} ms  peak {max(rows['packet_kb']) / 1024:5.1f} MB"
      f"  ratio {median(rows['packet_ratio']):.2f}  (51 members; the executable digested too)")
print(f"  removing the floor's directory takes {median(rows['removal']) * 1000:.0f} ms more; "
      f"with it the ratio is {median(rows['with_removal']):.2f} "
      "(content select removes its export within its own time)")
PY
done
