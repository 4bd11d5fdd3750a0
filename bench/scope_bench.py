#!/usr/bin/env python3
"""Times `scope compare` as the nested paths of its two documents grow.

Each size N writes two scope documents of N nested paths (`d/`, `d/d/`, ...),
the first mutable and the second readOnly, so that every pair collides: N * N
conflicts whose paths grow with N, an answer of about N**3 bytes. The largest
size fills the size bound of a scope document. For each size, text and
--json, in rounds after one warm-up round, the table shows the median wall
time, the answer's size, the time per megabyte of answer, the ratio to the
floor and the peak resident size of the run. The floor, in the same round:
`sha256sum` over a file holding that answer, a process that reads and
touches every byte once, as printing it must. Peak and time of one whole
process each come from wait4.

Usage: bench/scope_bench.py BRACKWELL_BINARY [--sizes 64,128,256,362,509]
       [--runs 5] [--out bench/out]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import child_peak  # noqa: E402

MAX_DOCUMENT_BYTES = 262144


def nested_document(count, role):
    paths = ",".join('"' + "d/" * i + '"' for i in range(1, count + 1))
    return '{"ownSpec": "001", "%s": [%s]}' % (role, paths)


def timed(argv, stdout_path):
    """Seconds of wall time and peak resident KiB of one child."""
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=[
            (os.POSIX_SPAWN_DUP2, out.fileno(), 1)])
        _, status, usage = os.wait4(pid, 0)
        elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("scope_bench: %r exited %d" % (argv, os.waitstatus_to_exitcode(status)))
    return elapsed, usage.ru_maxrss


def peak(argv):
    """Peak resident KiB of one more run of argv (bench/child_peak.py says why)."""
    if not child_peak.GNU_TIME:
        return timed(argv, os.devnull)[1]
    return child_peak.peak_kb(argv)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--sizes", default="64,128,256,362,509")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "out"))
    args = parser.parse_args()
    work = os.path.join(args.out, "scope-bench")
    os.makedirs(work, exist_ok=True)
    binary = os.path.realpath(args.binary)
    print("load average %.1f %.1f %.1f" % os.getloadavg())
    if not child_peak.GNU_TIME:
        print(child_peak.ABSENT_NOTE)
    print("%5s %6s %9s %10s %9s %9s %7s %9s" % (
        "paths", "form", "doc KB", "answer MB", "ms", "ms/MB", "floor", "peak MB"))
    for count in [int(n) for n in args.sizes.split(",")]:
        a = os.path.join(work, "a-%d.json" % count)
        b = os.path.join(work, "b-%d.json" % count)
        for path, role in ((a, "mutable"), (b, "readOnly")):
            with open(path, "w") as f:
                f.write(nested_document(count, role))
        size = os.path.getsize(b)
        if size > MAX_DOCUMENT_BYTES:
            sys.exit("scope_bench: %d paths make %d bytes, above the bound" % (count, size))
        for form, extra in (("text", []), ("json", ["--json"])):
            argv = [binary, "scope", "compare", a, b] + extra
            answer = os.path.join(work, "answer-%d-%s" % (count, form))
            floor_argv = ["sha256sum", answer]
            timed(argv, answer)  # warm-up, and the floor's input
            timed(floor_argv, os.devnull)
            times, floors, peaks = [], [], []
            for _ in range(args.runs):
                t, _ = timed(argv, os.devnull)
                f, _ = timed(floor_argv, os.devnull)
                times.append(t)
                floors.append(f)
            peaks.append(peak(argv))
            answer_mb = os.path.getsize(answer) / 1e6
            ms = statistics.median(times) * 1e3
            ratio = statistics.median(t / f for t, f in zip(times, floors))
            print("%5d %6s %9.1f %10.1f %9.1f %9.2f %7.2f %9.1f" % (
                count, form, size / 1e3, answer_mb, ms, ms / max(answer_mb, 1e-9), ratio,
                max(peaks) / 1024))
            os.remove(answer)
    print("load average %.1f %.1f %.1f" % os.getloadavg())


if __name__ == "__main__":
    main()
