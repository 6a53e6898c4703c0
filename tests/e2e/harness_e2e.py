"""The live tests' own harness, run as ctest runs it: a case whose server program is missing
is skipped naming the package; a server that fails to start, and a case killed outright, leave
no process and no folder behind.

Each row runs a real live case (a Python case or a C++ test) in a temporary folder of its own
and then looks for what is left: a file in that folder, or a process whose command line or
environment names it (the servers' runtime folders are in it).
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

from e2e_cases import Checks, Skipped, main as run_main, registry
from jack_server import jack1_server_folder
from server_process import require_programs, server_program

CASES, case = registry()

HERE = os.path.dirname(os.path.abspath(__file__))
RUN_LIMIT_S = 60
GONE_LIMIT_S = 15.0  # a sanitized tuner on a loaded machine takes seconds to end
POLL_S = 0.05
PULSE_PROGRAMS = ("pulseaudio", "pactl", "paplay")
PIPEWIRE_PROGRAMS = ("dbus-daemon", "wireplumber", "pipewire-pulse") + PULSE_PROGRAMS
JACK_PROGRAMS = ("jackd",)


def programs_folder(root, real, failing=()):
    """A folder holding the server programs `real` (links to the installed ones) and, for
    each of `failing`, a program of that name that exits at once with an error."""
    folder = os.path.join(root, "programs")
    os.mkdir(folder)
    for name in real:
        os.symlink(server_program(name), os.path.join(folder, name))
    for name in failing:
        path = os.path.join(folder, name)
        with open(path, "w") as script:
            script.write("#!/bin/sh\necho \"$0: cannot start\" >&2\nexit 1\n")
        os.chmod(path, 0o755)
    return folder


def live_case(args, name):
    return [sys.executable, os.path.join(HERE, "live_e2e.py"), "--binary", args.binary,
            "--jack-tone", args.jack_tone, "--tmux", args.tmux, name]


def pulse_test(args, name):
    return [args.pulse_tests, f"--gtest_filter={name}"]


def run_in(folder, argv, server_path):
    env = dict(os.environ, TMPDIR=folder, QUORV_SERVER_PATH=server_path)
    return subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=RUN_LIMIT_S)


def processes_naming(folder):
    """The processes whose command line or environment names `folder`."""
    found = []
    mark = folder.encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        for part in ("cmdline", "environ"):
            try:
                with open(f"/proc/{entry}/{part}", "rb") as f:
                    if mark in f.read():
                        found.append(int(entry))
                        break
            except OSError:
                continue
    return found


def left_behind(folder):
    """What is left of a run in `folder` once it had a moment to go: its files, its
    processes (with their command lines). The processes are ended, so that a fault found
    here does not leave them behind too."""
    limit = time.monotonic() + GONE_LIMIT_S
    while True:
        files = sorted(os.listdir(folder))
        pids = processes_naming(folder)
        if (not files and not pids) or time.monotonic() > limit:
            break
        time.sleep(POLL_S)
    processes = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                processes.append(f.read().replace(b"\0", b" ").decode(errors="replace")[:120])
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return files, processes


def check_nothing_left(checks, folder, what):
    files, processes = left_behind(folder)
    checks.equal(files, [], f"{what}: files left in TMPDIR")
    checks.equal(processes, [], f"{what}: processes left")


@case
def a_missing_server_program_skips_naming_its_package(args):
    require_programs(*PULSE_PROGRAMS)
    rows = [
        (live_case(args, "list_inputs_with_a_hung_server.pipewire"), 77, "SKIPPED",
         "pipewire-bin", "a Python case on PipeWire"),
        (live_case(args, "session_from_the_jack_servers_default_device"), 77, "SKIPPED",
         "jackd1", "a Python case on JACK"),
        (pulse_test(args, "PulseCaptureTest/1.AKilledServerIsOneFailureAndThenNoServer"), 0,
         "[  SKIPPED ] 1 test", "pipewire-bin", "a C++ test on PipeWire"),
    ]
    checks = Checks()
    for argv, status, says, package, what in rows:
        with tempfile.TemporaryDirectory(prefix="p-") as root, \
                tempfile.TemporaryDirectory(prefix="t-") as folder:
            run = run_in(folder, argv, programs_folder(root, PULSE_PROGRAMS))
            output = run.stdout + run.stderr
            checks.equal(run.returncode, status, f"{what}: exit status ({output[-300:]!r})")
            checks.true(says in output and "apt-get install" in output and package in output,
                        f"{what}: says it is skipped and what to install ({output[-300:]!r})")
            check_nothing_left(checks, folder, what)
    checks.done()


@case
def a_server_that_fails_to_start_leaves_nothing_behind(args):
    require_programs(*PIPEWIRE_PROGRAMS)
    rows = [
        (live_case(args, "list_inputs_with_a_hung_server.pipewire"), "a Python case"),
        (pulse_test(args, "PulseCaptureTest/1.TheDefaultSourceDeliversFramesAtTheStreamsRate"),
         "a C++ test"),
    ]
    checks = Checks()
    for argv, what in rows:
        with tempfile.TemporaryDirectory(prefix="p-") as root, \
                tempfile.TemporaryDirectory(prefix="t-") as folder:
            # The bus comes up first, then pipewire fails: what was started must go.
            programs = programs_folder(root, PIPEWIRE_PROGRAMS, failing=["pipewire"])
            run = run_in(folder, argv, programs)
            output = run.stdout + run.stderr
            checks.true(run.returncode not in (0, 77), f"{what}: fails ({run.returncode})")
            checks.true("cannot start" in output or "did not come up" in output,
                        f"{what}: says the server did not start ({output[-300:]!r})")
            check_nothing_left(checks, folder, what)
    checks.done()


def wait_for_path(path, limit_s, gone=False):
    """Waits until `path` exists (or, when `gone`, does not)."""
    limit = time.monotonic() + limit_s
    while os.path.exists(path) == gone:
        if time.monotonic() > limit:
            return False
        time.sleep(POLL_S)
    return True


def wait_for_file(folder, prefix, limit_s):
    """Waits until something named `prefix`... is somewhere in `folder`."""
    limit = time.monotonic() + limit_s
    while time.monotonic() < limit:
        for _, folders, files in os.walk(folder):
            if any(name.startswith(prefix) for name in folders + files):
                return True
        time.sleep(POLL_S)
    return False


@case
def a_case_killed_outright_leaves_nothing_behind(args):
    require_programs(*PULSE_PROGRAMS)
    rows = [
        (live_case(args, "hung_server_while_listening_and_at_a_reset.pulse"), PULSE_PROGRAMS,
         lambda folder, _: wait_for_file(folder, "tmux-", RUN_LIMIT_S / 2),
         "a Python case with a server and a tmux pane"),
        (pulse_test(args, "PulseCaptureTest/0.AStreamMovedToAnotherSourceGoesOnDelivering"),
         PULSE_PROGRAMS, lambda folder, _: wait_for_file(folder, "native", RUN_LIMIT_S / 2),
         "a C++ test with a server (its socket up)"),
        # jackd's sockets lie outside TMPDIR, in jack1's shared folder.
        (live_case(args, "session_from_the_jack_servers_default_device"), JACK_PROGRAMS,
         lambda _, pid: wait_for_path(jack1_server_folder(f"quorv{pid}"), RUN_LIMIT_S / 2),
         "a Python case with a JACK server (its sockets up)"),
    ]
    checks = Checks()
    for argv, programs, under_way, what in rows:
        if any(server_program(name) is None for name in programs):
            continue  # as a_missing_server_program_skips_naming_its_package shows
        with tempfile.TemporaryDirectory(prefix="p-") as root, \
                tempfile.TemporaryDirectory(prefix="t-") as folder:
            env = dict(os.environ, TMPDIR=folder,
                       QUORV_SERVER_PATH=programs_folder(root, programs))
            process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                checks.true(under_way(folder, process.pid), f"{what}: under way")
                process.send_signal(signal.SIGKILL)  # as ctest ends a test at its timeout
            finally:
                process.kill()
                process.wait()
            check_nothing_left(checks, folder, what)
            jack_folder = jack1_server_folder(f"quorv{process.pid}")
            checks.true(wait_for_path(jack_folder, GONE_LIMIT_S, gone=True),
                        f"{what}: {jack_folder} left")
    checks.done()


def main():
    return run_main(__doc__, CASES, {"--binary": "the quorvantelbrix executable",
                                     "--jack-tone": "the JACK tone client",
                                     "--pulse-tests": "the libpulse capture tests (gtest)"},
                    tmux=True)


if __name__ == "__main__":
    sys.exit(main())
