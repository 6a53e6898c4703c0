"""The tuner's CPU while it listens for a pluck from a live server, against the cheapest client
of that server capturing what the tuner needs: 4114 Hz mono u8 at 20 ms fragments.

On a private PulseAudio server, a private PipeWire stack and a private jackd1 (dummy driver),
each run measures, one after the other on the same server, the real binary at the pluck prompt
with `--input default`, and the reference client alone: `parec` on PulseAudio and on
pipewire-pulse, `pw-record` on PipeWire, bench/session/jack_record.cpp on JACK. On PipeWire the
tuner is measured twice a run, to weigh its two ways in: its default (the native PipeWire
stream) and the same sink's monitor through the PulseAudio protocol
(`--input "device:pulse: ..."`, pipewire-pulse), which prints as `..._via_pulse`. CPU is each
process's time on a processor (every thread's /proc/PID/task/*/schedstat, in ns: what utime
and stime count, without their 10 ms ticks) over WINDOW_S, for the client alone and with the
server's own processes added (pulseaudio; pipewire, pipewire-pulse, wireplumber; jackd);
wake-ups are each thread's voluntary context switches. Prints, per server, the median of the
runs' ratios (tuner / reference), alone and with the server, and the median CPU and wake-ups
per second of each thread. A server that is not installed is skipped, saying so.

    live_cpu.py BINARY JACK_RECORD [RUNS]

QUORV_LIVE_CPU_WINDOW_S sets the window (10 s); QUORV_LIVE_CPU_ENV="NAME=VALUE ..." runs the
tuner with more in its environment; QUORV_LIVE_CPU_SERVERS="jack ..." measures only the servers
named (pulse, pipewire, jack; all of them unless set).
"""

import collections
import os
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, HERE)
from e2e_cases import Skipped  # noqa: E402
from jack_server import JackServer  # noqa: E402
from pipewire_server import PipeWireServer, SINK_DESCRIPTION  # noqa: E402
from pulse_server import PulseServer  # noqa: E402
from session_cpu import Tuner, open_session  # noqa: E402

WINDOW_S = float(os.environ.get("QUORV_LIVE_CPU_WINDOW_S", "10"))
SETTLE_S = 0.6  # past the half-second pause before listening, and a client's start
RATE_HZ = 4114  # what the card's converter takes at the tuner's time constant
LATENCY_MS = 20
# The PipeWire stack's one sink's monitor, as the tuner names it through the PulseAudio protocol.
PIPEWIRE_MONITOR = f"Monitor of {SINK_DESCRIPTION}"


def threads(pids):
    """{(process, thread name, thread id): (cpu ns, voluntary switches)} of `pids` now."""
    found = {}
    for pid, label in pids.items():
        task_dir = f"/proc/{pid}/task"
        try:
            tasks = os.listdir(task_dir)
        except OSError:
            continue
        for task in tasks:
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
            found[(label, name, task)] = (cpu, switches)
    return found


def usage(before, after, seconds):
    """{(process, thread name): (CPU %, wake-ups/s)} between two readings; threads of one name
    summed."""
    per_name = collections.defaultdict(lambda: [0.0, 0.0])
    for key, (cpu, switches) in after.items():
        cpu0, switches0 = before.get(key, (0, 0))
        per_name[key[:2]][0] += 100.0 * (cpu - cpu0) / 1e9 / seconds
        per_name[key[:2]][1] += (switches - switches0) / seconds
    return {name: tuple(values) for name, values in per_name.items()}


def window(pids):
    before = threads(pids)
    start = time.monotonic()
    time.sleep(WINDOW_S)
    after = threads(pids)
    return usage(before, after, time.monotonic() - start)


def server_pids(server):
    if isinstance(server, PipeWireServer):
        return dict(zip(server.pids(), ("pipewire", "wireplumber", "pipewire-pulse")))
    return {server.process.pid: "jackd" if isinstance(server, JackServer) else "pulseaudio"}


def tuner_window(binary, input_name, server, env_extra):
    tuner = Tuner(binary, ["--input", input_name], dict(server.variables, **env_extra))
    try:
        open_session(tuner)
        time.sleep(SETTLE_S)
        return window({tuner.process.pid: "client", **server_pids(server)})
    finally:
        tuner.close()


def reference_window(command, server):
    reference = subprocess.Popen(command, env=server.env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(SETTLE_S)
        if reference.poll() is not None:
            raise RuntimeError(f"{command[0]} ended at once ({reference.returncode})")
        return window({reference.pid: "client", **server_pids(server)})
    finally:
        reference.terminate()
        try:
            reference.wait(5)
        except subprocess.TimeoutExpired:
            reference.kill()
            reference.wait()


def client_cpu(run):
    return sum(cpu for (process, _), (cpu, _) in run.items() if process == "client")


def whole_cpu(run):
    return sum(cpu for cpu, _ in run.values())


def report_threads(label, runs):
    names = sorted({name for run in runs for name in run})
    for name in names:
        cpu = statistics.median(run.get(name, (0.0, 0.0))[0] for run in runs)
        wakeups = statistics.median(run.get(name, (0.0, 0.0))[1] for run in runs)
        where = label if name[0] == "client" else f"{label}, server {name[0]}"
        print(f"  {where}: thread {name[1]}: {cpu:.2f} % at {wakeups:.0f} wake-ups/s")


def report(key, label, results):
    for suffix, cpu in (("", client_cpu), ("_with_server", whole_cpu)):
        ratios = [cpu(t) / cpu(r) for t, r in results]
        print(f"{key}{suffix}: {statistics.median(ratios):.2f} ({label}; tuner % / reference %"
              f"{', servers added' if suffix else ''}, median of {len(results)}: "
              + " ".join(f"{cpu(t):.2f}/{cpu(r):.2f}" for t, r in results) + ")")


DEFAULT_INPUT = {"": ("--input default", "default")}


def measure(key, label, make_server, commands, binary, runs, env_extra, inputs=DEFAULT_INPUT):
    """`commands` {key: (label, reference command)}: every reference is measured on the same server,
    each against every tuner of the same run; `inputs` {key suffix: (label, --input)}: the
    tuners, each measured once a run."""
    try:
        server = make_server()
    except Skipped as why:
        print(f"{key}: skipped ({why})")
        return
    with server:
        done = []
        for run in range(runs):
            # Which goes first alternates, the tuners' order too, so that a server's slow
            # drift favours none of them.
            order = list(inputs.items())
            if run % 2:
                order.reverse()
            references = {}
            if run % 2:
                references = {k: reference_window(c, server) for k, (_, c) in commands.items()}
            tuners = {suffix: tuner_window(binary, name, server, env_extra)
                      for suffix, (_, name) in order}
            if not run % 2:
                references = {k: reference_window(c, server) for k, (_, c) in commands.items()}
            done.append((tuners, references))
    for reference_key, (reference_label, _) in commands.items():
        for suffix, (input_label, _) in inputs.items():
            results = [(t[suffix], r[reference_key]) for t, r in done]
            report(reference_key + suffix, f"{label}, tuner {input_label}, {reference_label}, "
                   f"{RATE_HZ} Hz u8, {LATENCY_MS} ms", results)
        report_threads(f"reference {reference_label}", [r[reference_key] for _, r in done])
    for suffix, (input_label, _) in inputs.items():
        report_threads(f"tuner {input_label}", [t[suffix] for t, _ in done])


def parec():
    return ("parec", ["parec", f"--rate={RATE_HZ}", "--channels=1", "--format=u8",
                      f"--latency-msec={LATENCY_MS}"])


def pw_record():
    return ("pw-record", ["pw-record", "--rate", str(RATE_HZ), "--channels", "1", "--format",
                          "u8", "--latency", f"{LATENCY_MS}ms", "-"])


def main():
    binary = os.path.abspath(sys.argv[1])
    jack_record = os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    extra = dict(item.split("=", 1) for item in os.environ.get("QUORV_LIVE_CPU_ENV", "").split())
    # A run ended from outside still stops its server and removes its folder.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    servers = os.environ.get("QUORV_LIVE_CPU_SERVERS", "pulse pipewire jack").split()
    unknown = set(servers) - {"pulse", "pipewire", "jack"}
    if unknown:
        sys.exit(f"live_cpu.py: no such server in QUORV_LIVE_CPU_SERVERS: {' '.join(sorted(unknown))}")

    if "pulse" in servers:
        measure("live_cpu_ratio_pulse", "PulseAudio", PulseServer,
                {"live_cpu_ratio_pulse": parec()}, binary, runs, extra)
    if "pipewire" in servers:
        measure("live_cpu_ratio_pipewire", "PipeWire", PipeWireServer,
                {"live_cpu_ratio_pipewire": pw_record(),
                 "live_cpu_ratio_pipewire_parec": parec()}, binary, runs, extra,
                {"": ("--input default (native)", "default"),
                 "_via_pulse": ("through pipewire-pulse", f"device:pulse: {PIPEWIRE_MONITOR}")})
    if "jack" in servers:
        measure("live_cpu_ratio_jack", "jackd1", lambda: JackServer(jack_record),
                {"live_cpu_ratio_jack": ("jack_record", [jack_record, "record", str(RATE_HZ)])},
                binary, runs, extra)

if __name__ == "__main__":
    main()
