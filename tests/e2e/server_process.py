"""What the private sound servers of the end-to-end tests share: finding their programs, a
program started with its output in the server's log (and ended with the test, however the
test ends), a wait for it to come up, its end, a Unix socket that answers, the log's tail and
a player of files for the Pulse-speaking servers.

Server programs are looked for only on QUORV_SERVER_PATH (PATH when it is not set), so that
a run can see the machine as one without some of them; a case whose program is missing is
skipped with the package that brings it."""

import ctypes
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from e2e_cases import Skipped

START_LIMIT_S = 10.0
STOP_LIMIT_S = 5.0
# How long a server that says it may start later is tried again, and how often.
RETRY_LIMIT_S = 30.0
RETRY_PAUSE_S = 0.5
LOG_NAME = "server.log"

SERVER_PATH_VARIABLE = "QUORV_SERVER_PATH"
# The Debian package of each server program the tests start or ask, from the table the C++
# tests read too (program, package, a line each; "#" begins a comment).
PACKAGES_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support",
                             "server_packages.txt")


def _read_packages(path):
    packages = {}
    with open(path, encoding="utf-8") as table:
        for line in table:
            fields = line.split("#", 1)[0].split()
            if len(fields) >= 2:
                packages[fields[0]] = fields[1]
    return packages


PACKAGES = _read_packages(PACKAGES_FILE)

PR_SET_PDEATHSIG = 1
_LIBC = ctypes.CDLL(None, use_errno=True)


def server_path():
    return os.environ.get(SERVER_PATH_VARIABLE, os.environ.get("PATH", os.defpath))


def server_program(name):
    """The absolute path of the server program `name`, or None where it is not installed."""
    return shutil.which(name, path=server_path())


def built_with_driver(binary, driver):
    """Whether the tuner at `binary` was built with the capture driver `driver` (pipewire,
    pulse, jack, alsa): its build folder's cache says; a binary with none beside it (an
    installed one) is taken to have them all."""
    cache = os.path.join(os.path.dirname(os.path.abspath(binary)), "CMakeCache.txt")
    try:
        with open(cache) as entries:
            return f"QUORV_WITH_{driver.upper()}:BOOL=OFF" not in entries.read()
    except OSError:
        return True


def require_programs(*names):
    """Raises Skipped naming those of the server programs `names` that are not installed,
    with the packages that bring them."""
    missing = [name for name in names if server_program(name) is None]
    if missing:
        packages = " ".join(sorted({PACKAGES.get(name, name) for name in missing}))
        raise Skipped(f"not installed: {', '.join(missing)} (apt-get install {packages})")


# Waits until the pipe from this process has no writer left (the process has ended,
# however), then removes the path; in a session of its own, so that nothing that ends the
# process's tree reaches it first.
_REAPER = ('exec 3<&0; (cat <&3 >/dev/null; rm -rf "$1"; [ -z "$2" ] || rmdir "$2") '
           '</dev/null >/dev/null 2>&1 &')
_REAPER_PIPES = []  # the write ends, held open (and by no child) until this process ends


def remove_when_this_process_ends(path, parent_if_empty=""):
    """Removes `path` (a file or a folder, whether or not it exists yet) when this process
    ends, however it ends; then `parent_if_empty` too, if given and nothing is left in it."""
    read_end, write_end = os.pipe()
    subprocess.run(["sh", "-c", _REAPER, "sh", path, parent_if_empty], stdin=read_end,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
                   check=False)
    os.close(read_end)
    _REAPER_PIPES.append(write_end)


def _dies_with_the_test(death_signal):
    # A server must not outlive the test that started it, even one killed outright.
    return lambda: _LIBC.prctl(PR_SET_PDEATHSIG, death_signal, 0, 0, 0)


def run_program(args, **options):
    """subprocess.run of the server program args[0] (a client tool such as pactl)."""
    return subprocess.run([_resolved(args[0]), *args[1:]], **options)


def _resolved(name):
    require_programs(name)
    return server_program(name)


def spawn_logged(args, folder, env, death_signal=signal.SIGKILL):
    """Starts `args` with standard input from /dev/null and both outputs appended to the
    folder's log; `death_signal` ends it should this process die first."""
    with open(os.path.join(folder, LOG_NAME), "ab") as log:
        return subprocess.Popen([_resolved(args[0]), *args[1:]], stdin=subprocess.DEVNULL,
                                stdout=log, stderr=log, env=env,
                                preexec_fn=_dies_with_the_test(death_signal))


def wait_until_up(ready, processes, what, folder, give_up, poll_s):
    """Waits until `ready()`; when one of `processes` ends first, or START_LIMIT_S passes, calls
    `give_up()` and raises with the log's tail."""
    limit = time.monotonic() + START_LIMIT_S
    while not ready():
        exited = [p for p in processes if p is not None and p.poll() is not None]
        if exited or time.monotonic() > limit:
            give_up()
            raise RuntimeError(f"{what} did not come up:\n" + log_tail(folder))
        time.sleep(poll_s)


def start_server(args, folder, env, ready, poll_s, retryable=(), death_signal=signal.SIGKILL):
    """Starts the server `args` and waits until `ready()`, as wait_until_up does; returns its
    process. A try whose log, since it began, says any of `retryable` (bytes: the server could
    not start now but may once others have gone) is made again, for up to RETRY_LIMIT_S."""
    retry_limit = time.monotonic() + RETRY_LIMIT_S
    log = os.path.join(folder, LOG_NAME)
    while True:
        said_before = os.path.getsize(log) if os.path.exists(log) else 0
        process = spawn_logged(args, folder, env, death_signal)
        try:
            wait_until_up(ready, [process], args[0], folder,
                          lambda: end_process(process, signal.SIGKILL), poll_s)
            return process
        except RuntimeError:
            with open(log, "rb") as said:
                said.seek(said_before)
                since = said.read()
                again = any(words in since for words in retryable)
            if not again or time.monotonic() > retry_limit:
                raise
        time.sleep(RETRY_PAUSE_S)


def end_process(process, signo=signal.SIGTERM):
    """Ends `process` with `signo`, with SIGKILL when it is still there after STOP_LIMIT_S."""
    send_end(process, signo)
    wait_or_kill(process)


def send_end(process, signo):
    """Sends `signo` to `process` while it runs, after a SIGCONT: a paused process must still
    act on it."""
    if process.poll() is None:
        process.send_signal(signal.SIGCONT)
        process.send_signal(signo)


def wait_or_kill(process):
    try:
        process.wait(STOP_LIMIT_S)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def socket_answers(path):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect(path)
            return True
        except OSError:
            return False


def log_tail(folder, chars=600):
    with open(os.path.join(folder, LOG_NAME), "rb") as log:
        return log.read().decode(errors="replace")[-chars:]


class PrivateServer:
    """What each private server shares: a folder of its own, its log's tail, and a `with`
    block that starts it and, however the block ends, closes it and removes the folder. A
    server gives start() (returning itself) and stop(); close() is stop() unless it has more
    to end."""

    def __init__(self, prefix):
        self.folder = tempfile.mkdtemp(prefix=prefix)

    def close(self):
        self.stop()

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.__exit__()
            raise

    def __exit__(self, *exc):
        self.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def play(env, wav_path):
    """Starts playing a file into the Pulse server `env` names; returns the player's process."""
    return subprocess.Popen([_resolved("paplay"), "--latency-msec=20", wav_path], env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL,
                            preexec_fn=_dies_with_the_test(signal.SIGKILL))
