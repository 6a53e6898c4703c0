"""The tuner's CPU while it listens for a pluck from a live server, against the cheapest client
of that server capturing the same source at the same rate and latency, side by side.

On a private PulseAudio server and a private PipeWire stack, for each of a few runs: the real
binary at the pluck prompt with `--input default`, and at the same time `parec` (PulseAudio) or
`pw-record` (PipeWire) recording the default source mono at the tuner's stream rate with 20 ms
of latency, for WINDOW_S. CPU is each process's time on a processor (every thread's
/proc/PID/task/*/schedstat, in ns: finer than utime+stime's 10 ms ticks) over the window;
wake-ups are each thread's voluntary context switches. Prints, per server, the median ratio of
the tuner's CPU to the reference's, and the median CPU and wake-ups per second of each thread.

    live_cpu.py BINARY [RUNS]
"""

import collections
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, HERE)
from pipewire_server import PipeWireServer  # noqa: E402
from pulse_server import PulseServer  # noqa: E402
from session_cpu import Tuner, open_session  # noqa: E402

WINDOW_S = 10.0
SETTLE_S = 0.6  # past the half-second pause before listening
LATENCY_MS = 20


def threads(pid):
    """{thread name and id: (cpu ns, voluntary switches)} of the process `pid` now."""
    found = {}
    task_dir = f"/proc/{pid}/task"
    for task in os.listdir(task_dir):
        try:
            with open(f"{task_dir}/{task}/schedstat") as stat:
                cpu = int(stat.read().split()[0])
            with open(f"{task_dir}/{task}/comm") as comm:
                name = comm.read().strip()
            with open(f"{task_dir}/{task}/status") as status:
                switches = next(int(line.split()[1]) for line in status
                                if line.startswith("voluntary_ctxt_switches"))
        except (OSError, StopIteration):
            continue
        found[(name, task)] = (cpu, switches)
    return found


def usage(before, after, seconds):
    """{thread name: (CPU %, wake-ups/s)} between two readings; threads of one name summed."""
    per_name = collections.defaultdict(lambda: [0.0, 0.0])
    for key, (cpu, switches) in after.items():
        cpu0, switches0 = before.get(key, (0, 0))
        per_name[key[0]][0] += 100.0 * (cpu - cpu0) / 1e9 / seconds
        per_name[key[0]][1] += (switches - switches0) / seconds
    return {name: tuple(values) for name, values in per_name.items()}


def reference_command(server, rate_hz):
    if isinstance(server, PipeWireServer):
        return ["pw-record", f"--rate={rate_hz}", "--channels=1", "--format=u8",
                f"--latency={LATENCY_MS}ms", "-"]
    return ["parec", f"--rate={rate_hz}", "--channels=1", "--format=u8",
            f"--latency-msec={LATENCY_MS}"]


def stream_rate(server, pid):
    """The rate of the recording stream the server lists for the process `pid`."""
    listed = subprocess.run(["pactl", "list", "source-outputs"], env=server.env,
                            capture_output=True, text=True, timeout=10, check=True).stdout
    for entry in listed.split("Source Output #")[1:]:
        if f'application.process.id = "{pid}"' in entry:
            return int(re.search(r"Sample S\w+: \S+ \d+ch (\d+)Hz", entry).group(1))
    raise RuntimeError(f"no recording stream of {pid} in:\n{listed}")


def one_run(binary, server, env_extra):
    """Usage of the tuner's threads and the reference's, and the stream's rate."""
    tuner = Tuner(binary, ["--input", "default"], dict(server.variables, **env_extra))
    reference = None
    try:
        open_session(tuner)
        rate_hz = stream_rate(server, tuner.process.pid)
        reference = subprocess.Popen(reference_command(server, rate_hz), env=server.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        time.sleep(SETTLE_S)
        tuner_before, reference_before = threads(tuner.process.pid), threads(reference.pid)
        start = time.monotonic()
        time.sleep(WINDOW_S)
        tuner_after, reference_after = threads(tuner.process.pid), threads(reference.pid)
        seconds = time.monotonic() - start
        return (usage(tuner_before, tuner_after, seconds),
                usage(reference_before, reference_after, seconds), rate_hz)
    finally:
        if reference is not None:
            reference.kill()
            reference.wait()
        tuner.close()


def total(threads_usage):
    return sum(cpu for cpu, _ in threads_usage.values())


def report_threads(label, runs):
    names = sorted({name for run in runs for name in run})
    for name in names:
        cpu = statistics.median(run.get(name, (0.0, 0.0))[0] for run in runs)
        wakeups = statistics.median(run.get(name, (0.0, 0.0))[1] for run in runs)
        print(f"  {label} thread {name}: {cpu:.2f} % at {wakeups:.0f} wake-ups/s")


def measure(binary, runs, server_class, key, env_extra, label):
    with server_class() as server:
        runs_done = [one_run(binary, server, env_extra) for _ in range(runs)]
    results = [(t, r) for t, r, _ in runs_done]
    rate_hz = runs_done[0][2]
    ratios = [total(t) / total(r) for t, r in results]
    print(f"{key}: {statistics.median(ratios):.2f} ({label}, {rate_hz} Hz, "
          f"{LATENCY_MS} ms; tuner % / reference %, median of {runs}: "
          + " ".join(f"{total(t):.2f}/{total(r):.2f}" for t, r in results) + ")")
    report_threads("tuner", [t for t, _ in results])
    report_threads("reference", [r for _, r in results])


def main():
    binary = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    # QUORV_LIVE_CPU_ENV="NAME=VALUE ..." runs the tuner with more in its environment.
    extra = dict(item.split("=", 1) for item in os.environ.get("QUORV_LIVE_CPU_ENV", "").split())
    measure(binary, runs, PulseServer, "live_cpu_ratio_pulse", extra, "PulseAudio, parec")
    measure(binary, runs, PipeWireServer, "live_cpu_ratio_pipewire", extra,
            "PipeWire, pw-record")


if __name__ == "__main__":
    main()
