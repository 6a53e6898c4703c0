"""What the private sound servers of the end-to-end tests share: a program started with its
output in the server's log, a wait for it to come up, its end, a Unix socket that answers,
the log's tail and a player of files for the Pulse-speaking servers."""

import os
import signal
import socket
import subprocess
import time

START_LIMIT_S = 10.0
STOP_LIMIT_S = 5.0
LOG_NAME = "server.log"


def spawn_logged(args, folder, env):
    """Starts `args` with standard input from /dev/null and both outputs appended to the
    folder's log."""
    with open(os.path.join(folder, LOG_NAME), "ab") as log:
        return subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log, stderr=log, env=env)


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


def end_process(process, signo=signal.SIGTERM):
    """Ends `process` with `signo`, with SIGKILL when it is still there after STOP_LIMIT_S."""
    process.send_signal(signo)
    wait_or_kill(process)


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


def play(env, wav_path):
    """Starts playing a file into the Pulse server `env` names; returns the player's process."""
    return subprocess.Popen(["paplay", "--latency-msec=20", wav_path], env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
