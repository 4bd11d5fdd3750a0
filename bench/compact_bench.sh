#!/usr/bin/env bash
# Times `compact --plan` and the applying `compact` on the generated 999-spec
# corpus, its prose citing other specs, with a plan that removes 100 specs
# and renumbers the rest, beside a floor measured in the same run: one
# process that reads every scanned file and writes the same bytes where the
# apply writes them (a renumbered spec's file at its new path, its old path
# and directory removed, a removed spec's directory removed).
# `--plan` is set beside the reading half of that floor alone, and beside
# `compile --check`, the in-memory compilation that a compaction begins with.
# Every timed run of the apply and of the floor starts from a fresh copy of
# the committed repository (the copying is not timed). Figures are medians
# of RUNS runs taken in turns, on all cores and pinned to one core; each
# ratio is the median of the ratios of the runs taken in the same turn, so
# that a burst of load elsewhere weighs on both sides of one ratio. The
# prose links to other specs and to their headings, so that the proof has
# links to follow. Given a baseline binary (one built before a change),
# its `compact --plan` is timed in the same turns and set beside this one's.
#
#
# Two more cases follow. Scale: a small corpus whose renumbering rewrites
# 5k, 12.5k, 20k and 50k files outside it, the median of SCALE_RUNS runs of
# `compact --plan` each (the time should grow with the files, so 50k within
# 4x of 12.5k). Memory: the
# peak resident size of `compact --plan` on the same small corpus beside 8
# text files of 22 MB that cite no spec (held one block at a time, so the
# peak stays far below their sum), and beside one text file that is a
# single line of 200 MB citing none (read in pieces, so the peak stays far
# below the line), measured with GNU time.
#
# Usage: bench/compact_bench.sh BUILD_DIR [BASELINE_BIN]
#   (a Release build with -DBRACKWELL_BENCH=ON)
# Environment: RUNS (default 7), COUNT (default 999), REMOVE (default 100),
#   RULES (each spec's rule sections, LO-HI; default gen_corpus.py's),
#   CORE (default: the last one allowed), OUT (default bench/out),
#   CASES (default "speed scale memory"; any of them), SCALE (the rewritten
#   file counts, default "5000 12500 20000 50000"), SCALE_RUNS (runs of each,
#   default 5)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/bench_lib.sh
. "$top/bench/bench_lib.sh"
build=${1:?usage: bench/compact_bench.sh BUILD_DIR [BASELINE_BIN]}
baseline=${2:-}
bin="$build/brackwell"
floor_bin="$build/bench/compact_floor"
runs=${RUNS:-7}
count=${COUNT:-999}
remove=${REMOVE:-100}
out=${OUT:-$top/bench/out}
core=${CORE:-$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')}
cases=${CASES:-speed scale memory}
has_case() { case " $cases " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }
floor_needed=""
has_case speed && floor_needed=$floor_bin
for tool in "$bin" ${floor_needed:+"$floor_needed"} ${baseline:+"$baseline"}; do
  [ -x "$tool" ] || { echo "compact_bench: no $tool; build brackwell and compact_floor" >&2; exit 2; }
done

# A corpus of 40 specs whose first is removed in favour of the second, so
# that every later one is renumbered; FILES files beside it each cite two
# specs by id and one by ordinal, BIG files of 22 MB cite none, and when
# LONG is given, one file of a single line of LONG MB cites none either.
small_corpus() {
  local dir=$1 files=$2 big=$3 long=${4:-0}
  rm -rf "$dir"
  mkdir -p "$dir"
  python3 - "$dir" "$files" "$big" "$long" <<'PY'
import os, sys
root, files, big, long = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
ids = [f"{n:03d}-s{n}" for n in range(1, 41)]
for i in ids:
    os.makedirs(os.path.join(root, "specs", i))
    with open(os.path.join(root, "specs", i, "spec.md"), "w") as f:
        f.write(f"---\nid: {i}\ntitle: T\nstatus: draft\ncreated: 2026-01-01\nsummary: s\n---\n"
                f"# {i[:3]}: T\n")
for n in range(files):
    d = os.path.join(root, "notes", f"{n // 1000:03d}")
    os.makedirs(d, exist_ok=True)
    a, b = ids[n % 40], ids[(n * 7 + 3) % 40]
    with open(os.path.join(d, f"n{n}.md"), "w") as f:
        f.write(f"# Note {n}\n\nSee {a} and {b}; spec {a[:3]} says so.\n")
line = "plain words that name no spec at all, only text to read through\n"
for n in range(big):
    with open(os.path.join(root, f"big{n}.{'md' if n % 2 else 'txt'}"), "w") as f:
        f.write(line * (22_000_000 // len(line)))
if long:
    words = "words that name no spec at all, and no line end between them; "
    with open(os.path.join(root, "one-line.txt"), "w") as f:
        for _ in range(long):
            f.write(words * (1_000_000 // len(words)))
with open(os.path.join(root, "plan.yaml"), "w") as f:
    f.write(f"remove:\n  - spec: {ids[0]}\n    answered_by: {ids[1]}\n")
PY
  mv "$dir/plan.yaml" "$dir.plan.yaml"
  # No background gc: with tens of thousands of new objects a commit would
  # start one, which then competes with the timed runs and with the removal.
  (cd "$dir" && git init -q -b main && git config gc.auto 0 && git add -A &&
    git -c user.name=bench -c user.email=bench@example.com commit -qm corpus)
}

if has_case scale; then
  printf '%-9s %9s %9s\n' files "--plan ms" "ms/1k"
  declare -A scale_ms
  for files in ${SCALE:-5000 12500 20000 50000}; do
    small_corpus "$out/compact-scale" "$files" 0
    # One run of a few hundred milliseconds is at the mercy of the machine's
    # other load: the median of several is what the ratio is taken from.
    ms=$(for _ in $(seq "${SCALE_RUNS:-5}"); do
      time_ns "$bin" --repo "$out/compact-scale" compact --plan-file \
        "$out/compact-scale.plan.yaml" --plan
    done | median_ms)
    scale_ms[$files]=${ms%.*}
    awk -v f="$files" -v ms="${scale_ms[$files]}" \
      'BEGIN { printf "%-9s %9d %9.1f\n", f, ms, ms * 1000 / f }'
  done
  if [ -n "${scale_ms[12500]:-}" ] && [ -n "${scale_ms[50000]:-}" ]; then
    awk -v a="${scale_ms[12500]}" -v b="${scale_ms[50000]}" \
      'BEGIN { printf "50000 / 12500: %.2fx (linear: 4x)\n", b / a }'
  fi
  rm -rf "$out/compact-scale" "$out/compact-scale.plan.yaml"
fi

if has_case memory; then
  small_corpus "$out/compact-memory" 0 8
  peak() {
    /usr/bin/time -f %M -o "$out/.peak" "$@" >/dev/null 2>&1 || true
    tail -1 "$out/.peak"
  }
  # The peak of --plan on the corpus laid out last, and the baseline's.
  report_peak() {
    local this_kb base_kb
    this_kb=$(peak "$bin" --repo "$out/compact-memory" compact --plan-file \
      "$out/compact-memory.plan.yaml" --plan)
    printf 'peak of compact --plan beside %s: %s MB' "$1" "$((this_kb / 1024))"
    if [ -n "$baseline" ]; then
      base_kb=$(peak "$baseline" --repo "$out/compact-memory" compact --plan-file \
        "$out/compact-memory.plan.yaml" --plan)
      printf ' (baseline %s MB)' "$((base_kb / 1024))"
    fi
    printf '\n'
  }
  report_peak "8 x 22 MB text files"
  small_corpus "$out/compact-memory" 0 0 200
  report_peak "one line of 200 MB"
  rm -rf "$out/compact-memory" "$out/compact-memory.plan.yaml" "$out/.peak"
fi

has_case speed || exit 0

base="$out/compact-base"
work="$out/compact-work"
plan="$out/compact-plan.yaml"
rm -rf "$base"
mkdir -p "$base"
python3 "$top/bench/gen_corpus.py" --out "$base" --count "$count" --seed 1 \
  ${RULES:+--rules "$RULES"} >/dev/null
# Prose that cites other specs by id, by ordinal and through command lines,
# and a plan that removes every tenth spec no other spec cites an obligation
# of, in favour of the next one.
python3 - "$base" "$remove" "$plan" "$out/compact-floor-ops" <<'PY'
import os, re, sys
root, remove, plan, ops = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
ids = sorted(os.listdir(os.path.join(root, "specs")))
# A spec whose obligations or sections another spec cites or claims cannot go
# in favour of one that declares none of them: compaction refuses such a
# plan, so none is chosen.
cited = set()
for spec in ids:
    with open(os.path.join(root, "specs", spec, "spec.md"), encoding="utf-8") as f:
        text = f.read()
    cited.update(m for m in re.findall(r"(\d{3}-[a-z0-9-]+)#", text) if m != spec)
    cited.update(m for m in re.findall(r"file: specs/(\d{3}-[a-z0-9-]+)/spec\.md", text) if m != spec)
eligible = [n for n, spec in enumerate(ids) if spec not in cited]
step = max(1, len(eligible) // remove)
removed = eligible[::step][:remove]
for n, spec in enumerate(ids):
    a, b = ids[(n * 7 + 3) % len(ids)], ids[(n * 13 + 5) % len(ids)]
    with open(os.path.join(root, "specs", spec, "spec.md"), "a", encoding="utf-8") as f:
        f.write(f"\n## Related\n\nThis builds on {a} and answers to spec {b[:3]}; see "
                f"specs {a[:3]}, {b[:3]} and {spec[:3]}. Check it with "
                f"`brackwell compile --spec {spec[:3]}`. Read [{a}](../{a}/spec.md) and "
                f"[its relations](../{b}/spec.md#related), or [above](#related).\n")
os.makedirs(os.path.join(root, "docs"), exist_ok=True)
with open(os.path.join(root, "docs", "index.md"), "w", encoding="utf-8") as f:
    f.write("# Index\n\n" + "".join(f"- [{i}](../specs/{i}/spec.md): spec {i[:3]}\n" for i in ids))
gone = set(removed)
with open(plan, "w", encoding="utf-8") as f:
    f.write("remove:\n")
    for i in removed:
        answer = next(j for j in range(i + 1, len(ids) + i) if j % len(ids) not in gone) % len(ids)
        f.write(f"  - spec: {ids[i]}\n    answered_by: {ids[answer]}\n")
survivors = [i for n, i in enumerate(ids) if n not in gone]
with open(ops, "w", encoding="utf-8") as f:
    files = ["brackwell.toml", "docs/index.md"] + [f"specs/{i}/spec.md" for i in ids]
    f.writelines(f"R {p}\n" for p in files)
    f.write("W docs/index.md\n")
    for n in sorted(gone):
        f.write(f"X specs/{ids[n]}\n")
    for k, i in enumerate(survivors):
        new = f"{k:03d}{i[3:]}"
        f.write(f"M specs/{i}/spec.md specs/{new}/spec.md\n" if new != i else f"W specs/{i}/spec.md\n")
PY
(cd "$base" && git init -q -b main && git config gc.auto 0 && git add -A &&
  git -c user.name=bench -c user.email=bench@example.com commit -qm corpus)
bytes=$(cd "$base" && git ls-files -z | xargs -0 cat | wc -c)

# The copy's index is refreshed, as a user's would be, so that git status
# does not hash every file again.
fresh() {
  rm -rf "$work"
  cp -a "$base" "$work"
  (cd "$work" && git update-index -q --refresh)
}

# The median of the turn-by-turn ratios of two files of timings.
median_ratio() {
  paste "$1" "$2" | awk '{print $1 / $2}' | sort -g |
    awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]}'
}

one() { taskset -c "$core" "$@"; }

fresh
"$bin" --repo "$work" compact --plan-file "$plan" >"$out/compact-apply.txt"
written=$(cd "$work" && git status --porcelain | wc -l)

: >"$out/.floor" >"$out/.plan" >"$out/.apply" >"$out/.floor1" >"$out/.plan1" >"$out/.apply1"
: >"$out/.read" >"$out/.read1" >"$out/.check" >"$out/.check1" >"$out/.base" >"$out/.base1"
grep '^R ' "$out/compact-floor-ops" >"$out/compact-read-ops"
for ((i = 0; i < runs; i++)); do
  fresh
  time_ns "$floor_bin" "$work" <"$out/compact-read-ops" >>"$out/.read"
  time_ns one "$floor_bin" "$work" <"$out/compact-read-ops" >>"$out/.read1"
  time_ns "$bin" --repo "$work" compile --check >>"$out/.check"
  time_ns one "$bin" --repo "$work" compile --check >>"$out/.check1"
  time_ns "$floor_bin" "$work" <"$out/compact-floor-ops" >>"$out/.floor"
  fresh
  time_ns "$bin" --repo "$work" compact --plan-file "$plan" --plan >>"$out/.plan"
  if [ -n "$baseline" ]; then
    time_ns "$baseline" --repo "$work" compact --plan-file "$plan" --plan >>"$out/.base"
    time_ns one "$baseline" --repo "$work" compact --plan-file "$plan" --plan >>"$out/.base1"
  fi
  time_ns "$bin" --repo "$work" compact --plan-file "$plan" >>"$out/.apply"
  fresh
  time_ns one "$floor_bin" "$work" <"$out/compact-floor-ops" >>"$out/.floor1"
  fresh
  time_ns one "$bin" --repo "$work" compact --plan-file "$plan" --plan >>"$out/.plan1"
  time_ns one "$bin" --repo "$work" compact --plan-file "$plan" >>"$out/.apply1"
done

printf '%s specs, %s removed; %s tracked files, %.1f MB; the apply changes %s paths; medians of %s runs\n' \
  "$count" "$remove" "$(cd "$base" && git ls-files | wc -l)" "$(echo "$bytes / 1000000" | bc -l)" \
  "$written" "$runs"
printf '%-10s %9s %9s %9s %6s %6s | %9s %9s %6s\n' cores "read ms" "--check" "--plan" ratio "/check" \
  "floor ms" apply ratio
for mode in all one; do
  suffix=""
  [ "$mode" = one ] && suffix=1
  r=$(median_ms <"$out/.read$suffix")
  f=$(median_ms <"$out/.floor$suffix")
  p=$(median_ms <"$out/.plan$suffix")
  a=$(median_ms <"$out/.apply$suffix")
  label="all"
  [ "$mode" = one ] && label="one ($core)"
  c=$(median_ms <"$out/.check$suffix")
  cr=$(median_ratio "$out/.plan$suffix" "$out/.check$suffix")
  pr=$(median_ratio "$out/.plan$suffix" "$out/.read$suffix")
  ar=$(median_ratio "$out/.apply$suffix" "$out/.floor$suffix")
  awk -v l="$label" -v r="$r" -v c="$c" -v f="$f" -v p="$p" -v a="$a" -v pr="$pr" -v cr="$cr" \
    -v ar="$ar" 'BEGIN { printf "%-10s %9.1f %9.1f %9.1f %6.2f %6.2f | %9.1f %9.1f %6.2f\n",
      l, r, c, p, pr, cr, f, a, ar }'
done
if [ -n "$baseline" ]; then
  printf '%-10s %9s %9s %6s   (compact --plan, against %s)\n' cores "baseline" "this" ratio "$baseline"
  for mode in all one; do
    suffix=""
    [ "$mode" = one ] && suffix=1
    label="all"
    [ "$mode" = one ] && label="one ($core)"
    b=$(median_ms <"$out/.base$suffix")
    p=$(median_ms <"$out/.plan$suffix")
    br=$(median_ratio "$out/.plan$suffix" "$out/.base$suffix")
    awk -v l="$label" -v b="$b" -v p="$p" -v br="$br" \
      'BEGIN { printf "%-10s %9.1f %9.1f %6.2f\n", l, b, p, br }'
  done
fi
rm -f "$out"/.read* "$out"/.check* "$out"/.floor* "$out"/.plan* "$out"/.apply* "$out"/.base*
