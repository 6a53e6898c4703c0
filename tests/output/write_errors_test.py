"""What the real binary does when its standard output cannot be written.

A full disk (/dev/full) ends every way of writing with status 1 and one line on stderr naming
the error; a reader that has gone (a pipe closed before the first write) ends it quietly, by
SIGPIPE or, with SIGPIPE ignored, with status 141; the terminal front end's screen that goes
away ends it as a hang-up does. Run one case by name; --list prints the names;
a case that needs a program that is missing exits with SKIP_EXIT_CODE (77, e2e_cases) and says which package.
"""

import fcntl
import os
import pty
import shutil
import signal
import struct
import subprocess
import sys
import termios
import select
import threading
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_cases import Skipped, expect, main as run_main, registry  # noqa: E402

RUN_LIMIT_S = 60
FULL_DISK_LINE = "quorvantelbrix: write error: No space left on device\n"
HANGUP_STATUS = 128 + signal.SIGHUP
CLOSED_PIPE_STATUS = 141
SCREEN_ROWS, SCREEN_COLUMNS = 25, 80
READ_POLL_S = 0.02
KEY_REPEAT_S = 0.5
MENU_LIMIT_S = 30
MAIN_MENU_TEXT = b"Main Menu"
LINES_MENU_END = b"0. Exit the program\n"
CLOSED_OUTPUT_LINE = "quorvantelbrix: write error: Bad file descriptor\n"

HEADLESS = ["--input", "tone:82.41", "--keys", "x1", "--max-seconds", "10"]
# Each way the program writes to standard output and ends.
WRITERS = {
    "version": ["--version"],
    "help": ["--help"],
    "headless": ["--headless"] + HEADLESS,
    "headless_last": ["--headless=last"] + HEADLESS,
}

CASES, case = registry()


def run(args, arguments, stdout, env=None, ignore_sigpipe=False):
    def child():
        if ignore_sigpipe:
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)

    return subprocess.run([args.binary] + arguments, stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.PIPE, text=True, timeout=RUN_LIMIT_S, env=env,
                          preexec_fn=child)


def expect_full_disk(args, name, arguments, env=None, notes=""):
    """`notes`: what the program says on stderr before the write error, as it always does."""
    with open("/dev/full", "w") as full:
        result = run(args, arguments, full, env)
    expect(result.returncode == 1 and result.stderr == notes + FULL_DISK_LINE,
           f"{name} to a full disk: status {result.returncode}, stderr {result.stderr!r}; "
           f"expected 1 and {notes + FULL_DISK_LINE!r}")


@case
def full_disk(args):
    for name, arguments in WRITERS.items():
        expect_full_disk(args, name, arguments)


@case
def full_disk_list_inputs(args):
    if shutil.which("pulseaudio") is None or shutil.which("pactl") is None:
        raise Skipped("a private sound server needs pulseaudio and pulseaudio-utils")
    sys.path.insert(0, os.path.join(args.source, "tests", "e2e"))
    from pulse_server import PulseServer

    with PulseServer() as server:
        listed = run(args, ["--list-inputs"], subprocess.PIPE, server.env)
        expect(listed.returncode == 0 and listed.stdout,
               f"--list-inputs lists nothing to write: {listed.returncode} {listed.stderr}")
        # The APIs that offered nothing are named first (here JACK, with no server running).
        expect_full_disk(args, "--list-inputs", ["--list-inputs"], server.env, listed.stderr)


@case
def closed_pipe_ends_quietly(args):
    for name, arguments in WRITERS.items():
        for ignored in (False, True):
            reader, writer = os.pipe()
            os.close(reader)
            try:
                result = run(args, arguments, writer, ignore_sigpipe=ignored)
            finally:
                os.close(writer)
            expected = CLOSED_PIPE_STATUS if ignored else -signal.SIGPIPE
            what = f"{name} into a closed pipe, SIGPIPE {'ignored' if ignored else 'default'}"
            expect(result.returncode == expected,
                   f"{what}: status {result.returncode}, expected {expected}")
            expect(result.stderr == "", f"{what}: said {result.stderr!r}")


def run_in_terminal(args, output_dies):
    """The tuner in a terminal whose keyboard and screen are two pseudo-terminals, left with 0
    at the main menu; with output_dies, the screen's side is closed first."""
    keys_master, keys_slave = pty.openpty()
    screen_master, screen_slave = pty.openpty()
    # The tuner sets the modes on its screen; its keyboard must deliver keys unbuffered too.
    tty.setraw(keys_slave)
    size = struct.pack("HHHH", SCREEN_ROWS, SCREEN_COLUMNS, 0, 0)
    for fd in (keys_slave, screen_slave):
        fcntl.ioctl(fd, termios.TIOCSWINSZ, size)

    def child():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
    process = subprocess.Popen([args.binary, "--input", "none"], stdin=keys_slave,
                               stdout=screen_slave, stderr=subprocess.PIPE, env=env,
                               preexec_fn=child)
    os.close(keys_slave)
    os.close(screen_slave)
    shown = bytearray()
    stop_reading = threading.Event()

    # Never blocked in a read, and always joined before the screen's side is closed: a close
    # while another thread reads holds the file open until that read returns, so the farewell
    # would get through; and a reader left behind would go on reading from the next run's
    # screen, which reuses the number of this one.
    def read_screen():
        try:
            while not stop_reading.is_set():
                ready, _, _ = select.select([screen_master], [], [], READ_POLL_S)
                if not ready:
                    continue
                data = os.read(screen_master, 4096)
                if not data:
                    return
                shown.extend(data)
        except OSError:
            return

    def close_screen():
        stop_reading.set()
        reader.join()
        os.close(screen_master)

    reader = threading.Thread(target=read_screen, daemon=True)
    reader.start()
    try:
        limit = time.monotonic() + MENU_LIMIT_S
        while MAIN_MENU_TEXT not in shown and time.monotonic() < limit:
            os.write(keys_master, b"x")
            time.sleep(KEY_REPEAT_S)
        status = "still running" if process.poll() is None else f"ended with {process.returncode}"
        expect(MAIN_MENU_TEXT in shown,
               f"the main menu never showed in {MENU_LIMIT_S} s (the tuner {status}); the "
               f"screen's last bytes: {bytes(shown[-200:])!r}")
        if output_dies:
            close_screen()
        os.write(keys_master, b"0")
        _, stderr = process.communicate(timeout=RUN_LIMIT_S)
        return process.returncode, stderr.decode(errors="replace")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(keys_master)
        if not stop_reading.is_set():
            close_screen()


@case
def terminal_screen_closed_at_the_main_menu(args):
    """The screen's terminal, not the keyboard's, goes away: the tuner ends as a hang-up ends
    it (129), at once and quietly, rather than drawing on blind."""
    status, stderr = run_in_terminal(args, output_dies=False)
    expect(status == 0 and stderr == "", f"a plain exit: status {status}, stderr {stderr!r}")
    status, stderr = run_in_terminal(args, output_dies=True)
    expect((status, stderr) == (HANGUP_STATUS, ""),
           f"the screen closed: status {status}, stderr {stderr!r}; expected {HANGUP_STATUS}")


def lines_on_a_keyboard(args, stdout, keys_until_read=None, close_stdout=False):
    """The tuner with --lines, its keys from a pseudo-terminal of its own and its lines to
    `stdout`. With `keys_until_read` (a pipe's reading end): the splash's key once the
    splash has come, the main menu read, that end closed, then `keys_until_read[1]` typed.
    The exit status and what the tuner said."""
    keys_master, keys_slave = pty.openpty()
    tty.setraw(keys_slave)

    def child():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        if close_stdout:
            os.close(1)

    process = subprocess.Popen([args.binary, "--lines", "--input", "none"], stdin=keys_slave,
                               stdout=stdout, stderr=subprocess.PIPE, preexec_fn=child)
    os.close(keys_slave)
    try:
        if keys_until_read is not None:
            reader, keys = keys_until_read
            shown = bytearray()
            limit = time.monotonic() + MENU_LIMIT_S
            while LINES_MENU_END not in shown and time.monotonic() < limit:
                ready, _, _ = select.select([reader], [], [], KEY_REPEAT_S)
                if ready:
                    shown.extend(os.read(reader, 65536))
                elif shown:
                    os.write(keys_master, b"x")
            expect(LINES_MENU_END in shown, f"the main menu never came: {bytes(shown)!r}")
            os.close(reader)
            os.write(keys_master, keys)
        _, stderr = process.communicate(timeout=RUN_LIMIT_S)
        return process.returncode, stderr.decode(errors="replace")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(keys_master)


@case
def lines_to_a_full_disk_or_no_output(args):
    """One line for one failure, the one every other way of writing gives."""
    with open("/dev/full", "w") as full:
        status, stderr = lines_on_a_keyboard(args, full)
    expect((status, stderr) == (1, FULL_DISK_LINE),
           f"--lines to a full disk: status {status}, stderr {stderr!r}")
    status, stderr = lines_on_a_keyboard(args, subprocess.DEVNULL, close_stdout=True)
    expect((status, stderr) == (1, CLOSED_OUTPUT_LINE),
           f"--lines with standard output closed: status {status}, stderr {stderr!r}")


@case
def lines_into_a_pipe_closed_after_the_menu(args):
    """The reader goes after the main menu: the next lines, the farewell's among them, end the
    run as a closed pipe ends every other way of writing."""
    for keys, what in [(b"0", "the farewell"), (b"7", "the configuration menu")]:
        reader, writer = os.pipe()
        try:
            status, stderr = lines_on_a_keyboard(args, writer, keys_until_read=(reader, keys))
        finally:
            os.close(writer)
        expect((status, stderr) == (CLOSED_PIPE_STATUS, ""),
               f"{what} into a closed pipe: status {status}, stderr {stderr!r}")


def main():
    return run_main(__doc__, CASES, {"--binary": "the quorvantelbrix executable",
                                     "--source": "the source tree"})


if __name__ == "__main__":
    sys.exit(main())
