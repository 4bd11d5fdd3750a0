#!/usr/bin/env python3
"""Times compile, compile --check and lint against a floor measured in the same run.

The floor is one process that reads and SHA-256 hashes every spec file of the
corpus: `sha256sum` started once with all the paths. Every command, the floor
included, is started by this one harness (posix_spawn, then wait4), so each
time is one whole process from start to exit with nothing else around it.

For each corpus the runs are taken in rounds: in every round the floor and
each verb run once, one after the other, so that all of them meet the same
load. A ratio is taken within each round (verb time / floor time of that
round) and the table shows the median of those ratios beside the median
times. One-core figures run with the affinity of one core (the children
inherit it); "all cores" runs with every core this process may use, and its
ratio is still to the one-core floor.

Usage: bench/compile_bench.py [--bin BRACKWELL] [--corpora "999 999x10 654x3-light"]
                              [--runs 9] [--core N] [--seed 1] [--out bench/out]
A corpus is N specs, xS for bodies S times longer (gen_corpus.py --body-scale),
and -light for frontmatter with only the required keys and a rare depends_on.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def parse_corpus(name):
    light = name.endswith("-light")
    base = name[: -len("-light")] if light else name
    count, _, scale = base.partition("x")
    return int(count), int(scale or 1), light


def generate(out, name, seed):
    count, scale, light = parse_corpus(name)
    repo = os.path.join(out, f"corpus-{name}")
    os.makedirs(repo, exist_ok=True)
    command = [sys.executable, os.path.join(TOP, "bench", "gen_corpus.py"), "--out", repo,
               "--count", str(count), "--seed", str(seed), "--body-scale", str(scale)]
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
    def __init__(self):
        self.null = os.open(os.devnull, os.O_WRONLY)

    def run(self, argv, cores):
        """Wall milliseconds and peak resident KB of one run of argv on `cores`."""
        os.sched_setaffinity(0, cores)
        actions = [(os.POSIX_SPAWN_DUP2, self.null, 1), (os.POSIX_SPAWN_DUP2, self.null, 2)]
        start = time.perf_counter_ns()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        elapsed = (time.perf_counter_ns() - start) / 1e6
        code = os.waitstatus_to_exitcode(status)
        # A validation failure (1) still writes the tree and is timed.
        if code > 1 or code < 0:
            shown = subprocess.run(argv, capture_output=True, text=True)
            sys.exit(f"compile_bench: '{' '.join(argv[:4])} ...' exited {code}:\n{shown.stderr}")
        return elapsed, usage.ru_maxrss


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(TOP, "build", "release", "brackwell"))
    parser.add_argument("--corpora", default="999 999x10 654x3-light")
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--core", type=int, help="the core of the one-core figures "
                        "(default: the last one this process may use)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out", default=os.path.join(TOP, "bench", "out"))
    args = parser.parse_args()

    binary = os.path.abspath(args.bin)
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
    runner = Runner()
    out = os.path.abspath(args.out)

    empty = os.path.join(out, "corpus-empty")
    os.makedirs(os.path.join(empty, "specs"), exist_ok=True)
    base_kb = runner.run([binary, "--repo", empty, "compile"], one)[1]

    print(f"binary {binary}")
    print(f"one-core figures on core {core}, all cores = {len(all_cores)}; {args.runs} rounds "
          f"after one warm-up round; a run with no specs peaks at {base_kb / 1024:.1f} MB")
    print(f"load average at the start: {load_average()}")
    print()
    header = (f"{'corpus':<14} {'specs':>5} {'MB':>6} | {'floor':>6} | {'compile':>7} {'x':>5} | "
              f"{'all':>6} {'x':>5} | {'fresh':>6} {'x':>5} | {'check':>6} {'x':>5} | "
              f"{'lint':>6} {'x':>5} | {'peak MB':>7} {'/corpus':>7} {'grown':>6} | load")
    print(header)
    print("-" * len(header))
    for name in args.corpora.split():
        repo = generate(out, name, args.seed)
        files = spec_files(repo)
        size = sum(os.path.getsize(f) for f in files)
        derived = os.path.join(repo, ".derived")
        commands = {
            "floor": ([sha256sum, *files], one),
            "compile": ([binary, "--repo", repo, "compile"], one),
            "all": ([binary, "--repo", repo, "compile"], all_cores),
            "fresh": ([binary, "--repo", repo, "compile"], one),
            "check": ([binary, "--repo", repo, "compile", "--check"], one),
            "lint": ([binary, "--repo", repo, "lint"], one),
        }
        first = subprocess.run([binary, "--repo", repo, "compile"], capture_output=True)
        written = len(os.listdir(os.path.join(derived, "spec-registry", "by-spec")))
        if first.returncode > 1 or written != len(files):
            sys.exit(f"compile_bench: compile exited {first.returncode} and wrote {written} of "
                     f"{len(files)} shards")
        times = {k: [] for k in commands}
        peaks = {k: 0 for k in commands}
        for round_number in range(args.runs + 1):
            for key, (argv, cores) in commands.items():
                if key == "fresh":
                    shutil.rmtree(derived)
                elapsed, peak = runner.run(argv, cores)
                if round_number == 0:
                    continue
                times[key].append(elapsed)
                peaks[key] = max(peaks[key], peak)
        floor = times["floor"]

        def cell(key):
            median = statistics.median(times[key])
            ratio = statistics.median(t / f for t, f in zip(times[key], floor))
            return f"{median:6.1f} {ratio:5.2f}"

        peak_mb = max(peaks[k] for k in ("compile", "check", "lint")) / 1024
        print(f"{name:<14} {len(files):>5} {size / 1e6:6.1f} | {statistics.median(floor):6.1f} | "
              f"{cell('compile'):>13} | {cell('all')} | {cell('fresh')} | {cell('check')} | "
              f"{cell('lint')} | {peak_mb:7.1f} {peak_mb * 1024 * 1024 / size:7.2f} "
              f"{(peak_mb * 1024 - base_kb) * 1024 / size:6.2f} | "
              f"{load_average()}")
    print()
    print("Times are medians in ms; x is the median of the per-round ratios to the floor.")
    print("floor: sha256sum over the corpus's spec files, one process, on one core.")
    print("compile, check (compile --check) and lint: one core, the committed tree already")
    print("up to date; all: compile on all cores; fresh: compile on one core into a removed")
    print(".derived tree. peak MB: the largest peak resident size of compile, check and lint;")
    print("/corpus: that peak over the corpus size; grown: the peak less that of a run with")
    print("no specs, over the corpus size. load: /proc/loadavg after the corpus.")


if __name__ == "__main__":
    main()
