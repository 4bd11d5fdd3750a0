"""The peak resident size of one child process, for the benches' memory figures.

A child started by posix_spawn or fork holds the harness's own memory until it
execs, and the kernel keeps that high-water mark in the child's peak, so the
ru_maxrss that wait4 gives is never below the harness's own size. GNU time
(Debian's `time` package) forks from a small process of its own and reports
its child's peak alone.
"""
import os
import shutil
import subprocess
import tempfile

GNU_TIME = shutil.which("time", path="/usr/bin:/bin")
ABSENT_NOTE = ("peaks: /usr/bin/time (GNU time) is absent, so each peak includes the bench's own "
               "memory (install the time package for exact figures)")
_peak_file = None


def peak_kb(argv, stdin=None, stdout=None, fallback_kb=None):
    """Peak resident KB of one run of argv under GNU time, its input and output as given
    (paths; the null device by default). Without GNU time: fallback_kb, the harness's
    own figure for the same command."""
    global _peak_file
    if not GNU_TIME:
        return fallback_kb
    if _peak_file is None:
        _peak_file = os.path.join(tempfile.mkdtemp(prefix="bench-peak-"), "peak")
    with open(stdin or os.devnull, "rb") as source, open(stdout or os.devnull, "wb") as sink:
        code = subprocess.run([GNU_TIME, "-f", "%M", "-o", _peak_file, *argv], stdin=source,
                              stdout=sink, stderr=subprocess.DEVNULL).returncode
    if code < 0:
        raise RuntimeError(f"{argv[0]} was killed by signal {-code}")
    with open(_peak_file) as f:
        return int(f.read().split()[-1])
