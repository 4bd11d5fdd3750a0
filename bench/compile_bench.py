#!/usr/bin/env python3
"""Times compile, compile --check and lint against floors measured in the same run.

Three floors: `sha256sum` started once with every spec file of the corpus;
the compile floor (compile_floor.c of the floor directory, --floor-dir,
built here with cc), which SHA-256s every file once and every markdown
section on its own, the least hashing a registry needs; and the registry
floor (bench/registry_floor.c), which adds the listing of every directory
the link guard walks, the normalisation, libyaml's event parse of each
frontmatter block, the corpus digest and reading and comparing the
committed shards. Without the floor directory the compile floor is skipped
and the table says why. Every command, the floors
included, is started by this one harness (posix_spawn, then wait4), so each
time is one whole process from start to exit with nothing else around it.

For each corpus the runs are taken in rounds: in every round the floor and
each verb run once, one after the other, so that all of them meet the same
load. A ratio is taken within each round (verb time / floor time of that
round) and the table shows the median of those ratios beside the median
times. One-core figures run with the affinity of one core (the children
inherit it); "all cores" runs with every core this process may use, and its
ratio is still to the one-core floor.

With --baseline, the same verbs of a second binary (one built from main)
run in the same rounds, and their ratios are printed beside; before any
timing, each binary compiles the corpus into an empty derived tree and the
run stops unless the two wrote the same shards, byte for byte.

--hostile "1 4 16" then times compile, compile --check and lint on a
repository of one spec made of nothing but headings, of each size in MB,
beside the compile floor over the same bytes cut into 1 MB files (the floor
keeps at most 65536 headings a file), and prints for each verb the time per
MB, its ratio to the floor's, and the peak resident size above that of a run
with no specs, over the spec's size.

Usage: bench/compile_bench.py [--bin BRACKWELL] [--baseline BRACKWELL]
                              [--floor-dir ../shared/floor]
                              [--corpora "999 654r11_21 999x10 654x3-light"]
                              [--hostile "1 4 16"] [--runs 9] [--cpu] [--core N] [--seed 1]
                              [--out bench/out]
A corpus is N specs, xS for bodies S times longer (gen_corpus.py --body-scale),
rLO_HI for LO to HI rule sections a spec (--rules LO-HI; 654r11_21 is about
the size and section count of a 654-spec corpus of 12 MB), and -light for
frontmatter with only the required keys and a rare depends_on.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import child_peak  # noqa: E402

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def parse_corpus(name):
    light = name.endswith("-light")
    base = name[: -len("-light")] if light else name
    base, _, rules = base.partition("r")
    count, _, scale = base.partition("x")
    return int(count), int(scale or 1), light, rules.replace("_", "-") or "3-7"


def generate(out, name, seed):
    count, scale, light, rules = parse_corpus(name)
    repo = os.path.join(out, f"corpus-{name}")
    os.makedirs(repo, exist_ok=True)
    command = [sys.executable, os.path.join(TOP, "bench", "gen_corpus.py"), "--out", repo,
               "--count", str(count), "--seed", str(seed), "--body-scale", str(scale),
               "--rules", rules]
    if light:
        command.append("--light-frontmatter")
    subprocess.run(command, check=True)
    shutil.rmtree(os.path.join(repo, ".derived"), ignore_errors=True)
    return repo


def spec_files(repo):
    specs = os.path.join(repo, "specs")
    return sorted(os.path.join(specs, d, "spec.md") for d in os.listdir(specs)
                  if os.path.isfile(os.path.join(specs, d, "spec.md")))


class Runner:
    def __init__(self, cpu=False):
        self.null = os.open(os.devnull, os.O_WRONLY)
        self.cpu = cpu

    def peak(self, argv, cores, stdin=None):
        """Peak resident KB of one run of argv on `cores` (bench/child_peak.py says how)."""
        if not child_peak.GNU_TIME:
            return self.run(argv, cores, stdin)[1]
        os.sched_setaffinity(0, cores)
        return child_peak.peak_kb(argv, stdin)

    def run(self, argv, cores, stdin=None):
        """Milliseconds (wall, or CPU with --cpu) and peak resident KB of one run of argv
        on `cores`."""
        os.sched_setaffinity(0, cores)
        actions = [(os.POSIX_SPAWN_DUP2, self.null, 1), (os.POSIX_SPAWN_DUP2, self.null, 2)]
        source = os.open(stdin, os.O_RDONLY) if stdin else None
        if source is not None:
            actions.append((os.POSIX_SPAWN_DUP2, source, 0))
        start = time.perf_counter_ns()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        elapsed = (time.perf_counter_ns() - start) / 1e6
        if source is not None:
            os.close(source)
        if self.cpu:
            elapsed = (usage.ru_utime + usage.ru_stime) * 1e3
        code = os.waitstatus_to_exitcode(status)
        # A validation failure (1) still writes the tree and is timed.
        if code > 1 or code < 0:
            shown = subprocess.run(argv, capture_output=True, text=True)
            sys.exit(f"compile_bench: '{' '.join(argv[:4])} ...' exited {code}:\n{shown.stderr}")
        return elapsed, usage.ru_maxrss


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def build_floors(args, out):
    """The compile floor (or None and why) and the registry floor, built with cc."""
    cc = shutil.which("cc")
    if not cc:
        sys.exit("compile_bench: cc is needed to build the floors")
    os.makedirs(out, exist_ok=True)
    registry = os.path.join(out, "registry_floor")
    subprocess.run([cc, "-O2", os.path.join(TOP, "bench", "registry_floor.c"), "-lcrypto",
                    "-lyaml", "-o", registry], check=True)
    source = os.path.join(args.floor_dir, "compile_floor.c")
    if not os.path.isfile(source):
        return None, f"no {source} (pass --floor-dir)", registry
    floor = os.path.join(out, "compile_floor")
    subprocess.run([cc, "-O2", source, "-lcrypto", "-o", floor], check=True)
    return floor, None, registry


def median_ratio(times, floor):
    return statistics.median(t / f for t, f in zip(times, floor))


def time_rounds(runner, commands, runs, before_each=None):
    """Median-ready lists of times and the peak of each command, in rounds."""
    times = {k: [] for k in commands}
    peaks = {k: 0 for k in commands}
    for round_number in range(runs + 1):
        for key, (argv, cores, stdin) in commands.items():
            if before_each:
                before_each(key)
            if round_number == 0:
                # The warm-up round, whose time is not kept, gives the peak.
                peaks[key] = runner.peak(argv, cores, stdin)
                continue
            elapsed, _ = runner.run(argv, cores, stdin)
            times[key].append(elapsed)
    return times, peaks


def shard_tree(shard_dir):
    """Every shard's bytes by name, to compare what two binaries wrote."""
    tree = {}
    for entry in sorted(os.listdir(shard_dir)):
        with open(os.path.join(shard_dir, entry), "rb") as f:
            tree[entry] = f.read()
    return tree


def write_paths(path, files):
    with open(path, "w") as f:
        f.write("".join(p + "\n" for p in files))
    return path


def hostile_spec(repo, megabytes):
    """One spec of nothing but distinct level-2 headings, and 1 MB parts of it."""
    specs = os.path.join(repo, "specs", "001-headings")
    os.makedirs(specs, exist_ok=True)
    head = ("---\nid: 001-headings\ntitle: Headings\nstatus: draft\ncreated: \"2024-01-01\"\n"
            "summary: Nothing but headings.\n---\n")
    size = megabytes * 1024 * 1024
    parts, chunk, chunk_size, total, number = [], [], 0, len(head), 0
    with open(os.path.join(specs, "spec.md"), "w", encoding="utf-8", newline="\n") as f:
        f.write(head)
        while total < size:
            line = f"## Heading number {number}\n"
            number += 1
            f.write(line)
            chunk.append(line)
            chunk_size += len(line)
            total += len(line)
            if chunk_size >= 1024 * 1024:
                parts.append("".join(chunk))
                chunk, chunk_size = [], 0
    if chunk:
        parts.append("".join(chunk))
    part_paths = []
    for i, text in enumerate(parts):
        part = os.path.join(repo, "parts", f"{i:04d}.md")
        os.makedirs(os.path.dirname(part), exist_ok=True)
        with open(part, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        part_paths.append(part)
    shutil.rmtree(os.path.join(repo, ".derived"), ignore_errors=True)
    return total, part_paths


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(TOP, "build", "release", "brackwell"))
    parser.add_argument("--baseline", help="a second brackwell binary (built from main), timed "
                        "in the same rounds")
    parser.add_argument("--floor-dir", default=os.path.join(os.path.dirname(TOP), "shared", "floor"),
                        help="the directory of compile_floor.c (default ../shared/floor)")
    parser.add_argument("--corpora", default="999 654r11_21 999x10 654x3-light")
    parser.add_argument("--hostile", default="1 4 16",
                        help="sizes in MB of the one-spec hostile repositories (\"\" for none)")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--cpu", action="store_true",
                        help="time the CPU each process used (user and system) instead of the "
                        "wall clock: steadier on a machine that others load")
    parser.add_argument("--core", type=int, help="the core of the one-core figures "
                        "(default: the last one this process may use)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out", default=os.path.join(TOP, "bench", "out"))
    args = parser.parse_args()

    binaries = {"new": os.path.abspath(args.bin)}
    if args.baseline:
        binaries["base"] = os.path.abspath(args.baseline)
    for binary in binaries.values():
        if not os.access(binary, os.X_OK):
            sys.exit(f"compile_bench: no brackwell binary at {binary}; build one first:\n"
                     "  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release "
                     "-DBRACKWELL_TESTS=OFF\n  cmake --build build/release -j3")
    sha256sum = shutil.which("sha256sum")
    if not sha256sum:
        sys.exit("compile_bench: sha256sum is needed for the floor")
    all_cores = os.sched_getaffinity(0)
    core = args.core if args.core is not None else max(all_cores)
    one = {core}
    runner = Runner(args.cpu)
    out = os.path.abspath(args.out)
    floor_bin, floor_missing, registry_bin = build_floors(args, os.path.join(out, "floors"))

    empty = os.path.join(out, "corpus-empty")
    os.makedirs(os.path.join(empty, "specs"), exist_ok=True)
    # The first compile there writes its tree and peaks higher than any later one, so
    # each binary's peak is taken on a tree already written.
    for binary in binaries.values():
        runner.peak([binary, "--repo", empty, "compile"], one)
    base_kb = {k: runner.peak([b, "--repo", empty, "compile"], one) for k, b in binaries.items()}
    if not child_peak.GNU_TIME:
        print(child_peak.ABSENT_NOTE)

    for key, binary in binaries.items():
        print(f"{key}: {binary} (a run with no specs peaks at {base_kb[key] / 1024:.1f} MB)")
    print(f"one-core figures on core {core}, all cores = {len(all_cores)}; {args.runs} rounds "
          f"after one warm-up round; {'CPU' if args.cpu else 'wall'} times")
    if floor_missing:
        print(f"compile floor skipped: {floor_missing}; ratios are to sha256sum and the "
              "registry floor only")
    print(f"load average at the start: {load_average()}")
    print()
    verbs = ("compile", "check", "lint", "fresh", "all")
    header = (f"{'':<6} " + " ".join(f"{v:>7} {'x':>5}" for v in verbs) +
              f" | {'x sha':>5} {'x reg':>5} | {'peak MB':>7} {'grown':>6}")
    for name in args.corpora.split():
        repo = generate(out, name, args.seed)
        files = spec_files(repo)
        size = sum(os.path.getsize(f) for f in files)
        derived = os.path.join(repo, ".derived")
        shard_dir = os.path.join(derived, "spec-registry", "by-spec")
        paths = write_paths(os.path.join(out, f"paths-{name}"), files)
        commands = {"sha256sum": ([sha256sum, *files], one, None)}
        if floor_bin:
            commands["floor"] = ([floor_bin], one, paths)
        commands["registry"] = ([registry_bin, shard_dir, repo], one, paths)
        trees = {}
        for key, binary in binaries.items():
            shutil.rmtree(derived, ignore_errors=True)
            first = subprocess.run([binary, "--repo", repo, "compile"], capture_output=True)
            written = len(os.listdir(shard_dir))
            if first.returncode > 1 or written != len(files):
                sys.exit(f"compile_bench: {key} compile exited {first.returncode} and wrote "
                         f"{written} of {len(files)} shards")
            trees[key] = shard_tree(shard_dir)
            commands[f"{key} compile"] = ([binary, "--repo", repo, "compile"], one, None)
            commands[f"{key} check"] = ([binary, "--repo", repo, "compile", "--check"], one, None)
            commands[f"{key} lint"] = ([binary, "--repo", repo, "lint"], one, None)
            commands[f"{key} fresh"] = ([binary, "--repo", repo, "compile"], one, None)
            commands[f"{key} all"] = ([binary, "--repo", repo, "compile"], all_cores, None)
        if len(binaries) > 1 and trees["new"] != trees["base"]:
            differ = sorted(n for n in trees["new"].keys() | trees["base"].keys()
                            if trees["new"].get(n) != trees["base"].get(n))
            sys.exit(f"compile_bench: the two binaries wrote different shards for corpus {name}: "
                     f"{', '.join(differ[:5])}{' ...' if len(differ) > 5 else ''}")

        def before(key):
            if key.endswith(" fresh"):
                shutil.rmtree(derived)

        times, peaks = time_rounds(runner, commands, args.runs, before)
        floor = times["floor" if floor_bin else "sha256sum"]
        floor_names = [("sha256sum", "sha256sum")] + ([("floor", "compile floor")] if floor_bin
                                                      else []) + [("registry", "registry floor")]
        floors = ", ".join(f"{label} {statistics.median(times[k]):.1f}" for k, label in floor_names)
        print(f"corpus {name}: {len(files)} specs, {size / 1e6:.1f} MB; floors (ms): {floors}; "
              f"load {load_average()}")
        print(header)
        for key in binaries:
            cells = " ".join(f"{statistics.median(times[f'{key} {v}']):7.1f} "
                             f"{median_ratio(times[f'{key} {v}'], floor):5.2f}" for v in verbs)
            peak = max(peaks[f"{key} {v}"] for v in ("compile", "check", "lint"))
            print(f"{key:<6} {cells} | {median_ratio(times[f'{key} compile'], times['sha256sum']):5.2f} "
                  f"{median_ratio(times[f'{key} compile'], times['registry']):5.2f} | "
                  f"{peak / 1024:7.1f} {(peak - base_kb[key]) * 1024 / size:6.2f}")
        print()

    sizes = [int(s) for s in args.hostile.split()]
    if sizes and not floor_bin:
        print(f"hostile spec skipped: it is timed against the compile floor, and {floor_missing}")
    elif sizes:
        print("hostile spec: one spec of distinct level-2 headings (one core)")
        print(f"{'MB':>4} {'verb':<7} {'floor ms':>8} {'ms/MB':>6} | " +
              " | ".join(f"{k + ' ms':>9} {'ms/MB':>6} {'x':>5} {'grown':>6}" for k in binaries))
        hostile_verbs = {"compile": ["compile"], "check": ["compile", "--check"], "lint": ["lint"]}
        for megabytes in sizes:
            repo = os.path.join(out, f"hostile-{megabytes}")
            total, parts = hostile_spec(repo, megabytes)
            paths = write_paths(os.path.join(out, f"paths-hostile-{megabytes}"), parts)
            commands = {"floor": ([floor_bin], one, paths)}
            for key, binary in binaries.items():
                # compile first: check and lint then meet the tree it wrote.
                for verb, argv in hostile_verbs.items():
                    commands[f"{key} {verb}"] = ([binary, "--repo", repo, *argv], one, None)
            times, peaks = time_rounds(runner, commands, max(1, min(args.runs, 3)))
            mb = total / (1024 * 1024)
            floor_ms = statistics.median(times["floor"])
            for verb in hostile_verbs:
                row = f"{megabytes:>4} {verb:<7} {floor_ms:8.1f} {floor_ms / mb:6.1f} | "
                row += " | ".join(
                    f"{statistics.median(times[f'{k} {verb}']):9.1f} "
                    f"{statistics.median(times[f'{k} {verb}']) / mb:6.1f} "
                    f"{median_ratio(times[f'{k} {verb}'], times['floor']):5.2f} "
                    f"{(peaks[f'{k} {verb}'] - base_kb[k]) * 1024 / total:6.2f}" for k in binaries)
                print(row)
        print()
    print("Times are medians in ms; x is the median of the per-round ratios to the compile floor")
    print("(to sha256sum when the floor directory is absent); x sha and x reg: compile's ratio to")
    print("sha256sum and to the registry floor. compile, check (compile --check) and lint: one")
    print("core, the committed tree already up to date; fresh: compile on one core into a removed")
    print(".derived tree; all: compile on all cores. peak MB: the largest peak resident size of")
    print("compile, check and lint; grown: that peak less that of a run with no specs, over the")
    print("corpus size. Hostile: compile, check and lint of the one spec, the tree written by the")
    print("compile before them; ms/MB is the time over the spec's size; x is the verb's time over")
    print("the floor's on the same bytes; grown: the verb's peak less that of a run with no specs,")
    print("over the spec's size.")


if __name__ == "__main__":
    main()
