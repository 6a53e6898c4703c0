"""The CPU of the tuner's shortest runs against a trivial C++ program linked with ncurses alone
(bench/session/ncurses_only.cpp): `--version`, and a headless run on a recording (the E6 pluck,
tuned, then the menu left). The three are run in turn, RUNS rounds of each, side by side in
one run, so that a machine's load weighs on each alike; CPU is each child's user and system
time as the kernel counts it at its end (wait4's rusage). Prints each median ratio (tuner /
yardstick), with the medians themselves.

    startup_cpu.py BINARY NCURSES_ONLY DATA_DIR [RUNS]
"""

import os
import statistics
import subprocess
import sys


def cpu_s(argv):
    """The CPU seconds (user and system) of one run of `argv`, its output thrown away."""
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=null, stderr=null)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise SystemExit(f"{argv} exited with {child.returncode}")
    return usage.ru_utime + usage.ru_stime


def main():
    binary, yardstick, data = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 200
    runs = {
        "version": [binary, "--version"],
        "headless_recording": [binary, "--headless", "--input",
                               os.path.join(data, "pluck_e6.wav"), "--keys", "x10"],
        "yardstick": [yardstick],
    }
    times = {name: [] for name in runs}
    for _ in range(rounds):
        for name, argv in runs.items():
            times[name].append(cpu_s(argv))
    base = statistics.median(times["yardstick"])
    print(f"  ncurses_only: {base * 1000:.2f} ms CPU (median of {rounds})")
    for name in ("version", "headless_recording"):
        median = statistics.median(times[name])
        ratio = median / base if base > 0 else float("inf")
        print(f"startup_cpu_ratio_{name}: {ratio:.2f} (tuner {median * 1000:.2f} ms / "
              f"ncurses_only {base * 1000:.2f} ms CPU, medians of {rounds})")


if __name__ == "__main__":
    main()
