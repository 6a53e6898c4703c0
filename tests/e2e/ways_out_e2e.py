"""Every way out of the tuner gives the terminal back, and nothing it writes can hold it.

Each case runs the real binary on a pseudo-terminal of its own (its keyboard and, unless the
case says otherwise, its screen) and checks what a person would find afterwards: the terminal's
modes as they were before (stty), and on the screen, the alternate screen left and the cursor
shown after the last time they were changed. Run one case by name; --list prints the names.
"""

import fcntl
import os
import pty
import resource
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_cases import Checks, Skipped, expect, main as run_main, registry  # noqa: E402
from held_e2e import Tuner  # noqa: E402

# xterm's alternate screen and cursor, as terminfo has them for TERM=xterm-256color.
ENTER_ALTERNATE = b"\x1b[?1049h"
LEAVE_ALTERNATE = b"\x1b[?1049l"
HIDE_CURSOR = b"\x1b[?25l"
SHOW_CURSOR = b"\x1b[?25h"
MAIN_MENU = b"Main Menu"
ENTER_LINE_DRAWING = b"\x1b(0"  # xterm's smacs
NO_UTF8_LINE = ("quorvantelbrix: no UTF-8 locale, not even C.UTF-8: the frames and shades are "
                "drawn with the terminal's line-drawing characters\n")
LINES_MENU_END = b"0. Exit the program\n"
QUIT_CHARACTER = b"\x1c"
# A tuner that answers at once ends well within this, on a loaded machine too.
END_LIMIT_S = 1.0
SLOW_END_LIMIT_S = 2.0
WAIT_S = 20
POLL_S = 0.02
SETTLE_S = 0.3
# From standard input, output and error alone to enough for the tuner to start.
LOWEST_DESCRIPTOR_LIMIT = 4
HIGHEST_DESCRIPTOR_LIMIT = 16
TERMINFO_SHORTAGE = ("quorvantelbrix: cannot drive a terminal of type 'xterm': cannot open its "
                     "terminfo entry: Too many open files\n")
# The configuration menu and back this often: far more than a terminal's buffer holds.
HELD_MENU_ROUNDS = 10
HEADLESS_LIMIT_S = 1
FIFO_RUNS = 150
FIFO_RUN_LIMIT_S = 10

CASES, case = registry()


def restored_on_screen(shown):
    """Whether the alternate screen was left and the cursor shown after they were last set."""
    return (shown.rfind(LEAVE_ALTERNATE) > shown.rfind(ENTER_ALTERNATE) and
            shown.rfind(SHOW_CURSOR) > shown.rfind(HIDE_CURSOR))


def check_restored(checks, tuner, what, screen=True):
    checks.true(tuner.modes_put_back(), f"{what}: the terminal's modes are not put back")
    if screen:
        shown = drain_screen(tuner)
        checks.true(ENTER_ALTERNATE in shown, f"{what}: the alternate screen never came")
        checks.true(restored_on_screen(shown),
                    f"{what}: the alternate screen or the cursor is not restored; the last "
                    f"bytes {shown[-120:]!r}")


def drain_screen(tuner):
    """What the screen shows once the reader has taken what was left for it."""
    time.sleep(POLL_S * 3)
    return tuner.screen()


def at_main_menu(tuner):
    tuner.type(b"x")
    tuner.wait_for(MAIN_MENU, "the main menu")


def end_by_signal(tuner, signo):
    started = time.monotonic()
    tuner.process.send_signal(signo)
    try:
        tuner.process.wait(timeout=WAIT_S)
    except subprocess.TimeoutExpired:
        return None, WAIT_S
    return tuner.process.returncode, time.monotonic() - started


def signal_table():
    """(signal, what the tuner must do): an exit status 128 + n, ended by the signal itself (a
    crash: the terminal back, then the default course), or ignored (the tuner goes on)."""
    fatal = [signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1,
             signal.SIGUSR2, signal.SIGALRM, signal.SIGPROF, signal.SIGVTALRM, signal.SIGIO,
             signal.SIGXCPU, signal.SIGRTMIN, signal.SIGRTMAX]
    for name in ("SIGPWR", "SIGSTKFLT"):
        if hasattr(signal, name):
            fatal.append(getattr(signal, name))
    crashes = [signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGABRT,
               signal.SIGTRAP, signal.SIGSYS]
    ignored = [signal.SIGPIPE, signal.SIGXFSZ]
    return ([(s, "exit") for s in fatal] + [(s, "crash") for s in crashes] +
            [(s, "ignored") for s in ignored])


def signal_name(signo):
    try:
        return signal.Signals(signo).name
    except ValueError:
        return f"signal {signo}"


def check_signal(checks, tuner, signo, how, what):
    if how == "ignored":
        tuner.process.send_signal(signo)
        time.sleep(SETTLE_S)
        checks.true(tuner.process.poll() is None,
                    f"{what}: ended with {tuner.process.returncode}; it is to be ignored")
        tuner.type(b"7")
        tuner.wait_for(b"Configuration menu", f"{what}: the configuration menu")
        signo, how = signal.SIGTERM, "exit"
    status, took_s = end_by_signal(tuner, signo)
    expected = 128 + signo if how == "exit" else -signo
    checks.equal(status, expected, f"{what}: exit status")
    checks.true(took_s <= END_LIMIT_S, f"{what}: took {took_s:.2f} s to end")


@case
def every_signal_that_ends_a_process(args):
    """Full screen and --lines alike: each signal either ends the tuner with the terminal
    back, or is ignored and the tuner goes on. SIGALRM among them is sent from outside, as
    `timeout -s ALRM` sends it: no watchdog's own, it ends the tuner with 142."""
    checks = Checks()
    for lines in (False, True):
        for signo, how in signal_table():
            what = f"{signal_name(signo)}{' with --lines' if lines else ''}"
            options = (["--lines"] if lines else []) + ["--input", "none"]
            with Tuner(args, options) as tuner:
                tuner.wait_for(b"Pluck" if not lines else b"Pluck, listen", "the splash")
                at_main_menu(tuner)
                check_signal(checks, tuner, signo, how, what)
                check_restored(checks, tuner, what, screen=not lines)
    checks.done()


@case
def lines_to_a_file_over_its_size_limit(args):
    """--lines into a file that may not grow (a file size limit of 0): SIGXFSZ is ignored, the
    write says why, and the terminal's modes are put back."""
    folder = tempfile.mkdtemp(prefix="quorv-ways-fsize-")
    master, slave = pty.openpty()
    try:
        modes_before = termios.tcgetattr(slave)

        def child():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))

        with open(os.path.join(folder, "lines.txt"), "wb") as out:
            process = subprocess.Popen([args.binary, "--lines", "--input", "none"], stdin=slave,
                                       stdout=out, stderr=subprocess.PIPE, preexec_fn=child)
            try:
                _, said = process.communicate(timeout=WAIT_S)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
        checks = Checks()
        checks.equal((process.returncode, said.decode(errors="replace")),
                     (1, "quorvantelbrix: write error: File too large\n"), "status and message")
        checks.true(termios.tcgetattr(slave) == modes_before, "the terminal's modes changed")
        checks.done()
    finally:
        os.close(master)
        os.close(slave)
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)


@case
def termination_before_a_stop(args):
    """SIGTERM then SIGTSTP at once, during a capture and at a menu: the tuner ends with 143,
    never stopped; and of two termination signals the first one's status is the one."""
    checks = Checks()
    for what, options, keys, wait in [
            ("at the main menu", ["--input", "none"], b"", MAIN_MENU),
            ("during a capture", ["--input", "tone:82.41"], b"1", b"Please pluck")]:
        for second in (signal.SIGTSTP, signal.SIGINT):
            label = f"SIGTERM then {signal_name(second)} {what}"
            with Tuner(args, options) as tuner:
                at_main_menu(tuner)
                tuner.type(keys)
                if keys:
                    tuner.wait_for(wait, "the session")
                started = time.monotonic()
                os.kill(tuner.process.pid, signal.SIGTERM)
                os.kill(tuner.process.pid, second)
                try:
                    status = tuner.process.wait(timeout=SLOW_END_LIMIT_S * 2)
                except subprocess.TimeoutExpired:
                    status = None
                    os.kill(tuner.process.pid, signal.SIGCONT)
                took_s = time.monotonic() - started
                checks.equal(status, 128 + signal.SIGTERM, f"{label}: exit status")
                checks.true(took_s <= SLOW_END_LIMIT_S, f"{label}: took {took_s:.2f} s")
                check_restored(checks, tuner, label)
    checks.done()


@case
def fifo_swapped_in_at_start_up(args):
    """A named pipe and an audio file renamed in turn over the input's path while the tuner
    starts: each run either hears the file or refuses the pipe, and none waits for a writer."""
    folder = tempfile.mkdtemp(prefix="quorv-ways-fifo-")
    stop = threading.Event()
    path = os.path.join(folder, "pluck.wav")
    wav = os.path.join(folder, "file.wav")
    fifo = os.path.join(folder, "fifo")

    def swap():
        with open(os.path.join(args.source, "tests", "data", "pluck_e6.wav"), "rb") as source:
            data = source.read()
        while not stop.is_set():
            with open(wav, "wb") as out:
                out.write(data)
            os.rename(wav, path)
            os.mkfifo(fifo)
            os.rename(fifo, path)

    swapper = threading.Thread(target=swap, daemon=True)
    swapper.start()
    hung = 0
    outcomes = set()
    try:
        for _ in range(FIFO_RUNS):
            try:
                result = subprocess.run(
                    [args.binary, "--headless=last", "--input", path, "--keys", "x0"],
                    stdin=subprocess.DEVNULL, capture_output=True, timeout=FIFO_RUN_LIMIT_S)
            except subprocess.TimeoutExpired:
                hung += 1
                continue
            outcomes.add(result.returncode)
            expect(result.returncode == 0 or b"it is not a regular file" in result.stderr,
                   f"a run ended with {result.returncode}: {result.stderr[-300:]!r}")
    finally:
        stop.set()
        swapper.join()
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)
    expect(hung == 0, f"{hung} of {FIFO_RUNS} runs waited for a writer to the pipe")


def run_with_descriptor_limit(args, limit):
    """The tuner on a pseudo-terminal with `limit` file descriptors at most, its keys none:
    the exit status, what it said, and whether the terminal's modes are as before."""
    master, slave = pty.openpty()
    try:
        modes_before = termios.tcgetattr(slave)

        def child():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))

        env = dict(os.environ, TERM="xterm", LANG="C.UTF-8")
        process = subprocess.Popen([args.binary, "--input", "none"], stdin=slave, stdout=slave,
                                   stderr=subprocess.PIPE, env=env, preexec_fn=child)
        try:
            # A tuner that started waits at its splash: it is ended, and that is no failure.
            process.wait(timeout=SETTLE_S * 3)
        except subprocess.TimeoutExpired:
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=WAIT_S)
        said = process.stderr.read().decode(errors="replace")
        process.stderr.close()
        return process.returncode, said, termios.tcgetattr(slave) == modes_before
    finally:
        os.close(master)
        os.close(slave)


@case
def descriptors_run_out_at_start(args):
    """With too few file descriptors for the tuner to start, the message names that cause
    (EMFILE), at whichever descriptor it runs out, the terminfo entry's among them, rather than
    blaming the terminal's type; the terminal is left as it was."""
    if os.environ.get("QUORV_SANITIZED") == "1":
        raise Skipped("the sanitizers' own checks need file descriptors of their own")
    checks = Checks()
    reasons = set()
    for limit in range(LOWEST_DESCRIPTOR_LIMIT, HIGHEST_DESCRIPTOR_LIMIT + 1):
        status, said, modes_kept = run_with_descriptor_limit(args, limit)
        checks.true(modes_kept, f"{limit} descriptors: the terminal's modes changed")
        if status == 128 + signal.SIGTERM:
            continue  # enough to start
        checks.equal(status, 2, f"{limit} descriptors: exit status ({said!r})")
        checks.true(said.endswith(": Too many open files\n"),
                    f"{limit} descriptors: said {said!r}")
        reasons.add(said)
    checks.true(TERMINFO_SHORTAGE in reasons,
                f"no limit met the terminfo entry's open; the reasons: {sorted(reasons)}")
    checks.done()


def read_what_is_left(master):
    """Everything the pseudo-terminal holds for its reader now."""
    got = bytearray()
    while True:
        ready, _, _ = select.select([master], [], [], SETTLE_S)
        if not ready:
            return bytes(got)
        try:
            data = os.read(master, 65536)
        except OSError:
            return bytes(got)
        if not data:
            return bytes(got)
        got.extend(data)


@case
def screen_on_a_terminal_that_takes_no_output(args):
    """The full screen on a terminal nobody reads, or whose output is stopped (Scroll Lock):
    the picture waits, the tuner does not. The quit character (a key) and a signal end it at
    once, its modes put back; and on the terminal nobody read, the last bytes its reader finds
    leave the alternate screen and show the cursor."""
    checks = Checks()
    for stopped in (False, True):
        for what, how, status in [("Ctrl-\\", QUIT_CHARACTER, 128 + signal.SIGQUIT),
                                  ("SIGTERM", signal.SIGTERM, 128 + signal.SIGTERM)]:
            label = f"{what} with the output {'stopped' if stopped else 'not read'}"
            with Tuner(args, ["--input", "none"], read_screen=False) as tuner:
                if stopped:
                    # The splash first, read: then no more output goes through.
                    time.sleep(SETTLE_S)
                    first = read_what_is_left(tuner.master)
                    expect(ENTER_ALTERNATE in first, f"{label}: no alternate screen")
                    termios.tcflow(tuner.slave, termios.TCOOFF)
                tuner.type(b"x" + b"70" * HELD_MENU_ROUNDS)
                time.sleep(SETTLE_S)
                expect(tuner.process.poll() is None,
                       f"{label}: the tuner ended with {tuner.process.returncode}")
                got, took_s = tuner.end_by(how)
                checks.equal(got, status, f"{label}: exit status")
                checks.true(took_s <= END_LIMIT_S, f"{label}: took {took_s:.2f} s to end")
                checks.true(tuner.modes_put_back(), f"{label}: the terminal's modes")
                if stopped:
                    termios.tcflow(tuner.slave, termios.TCOON)
                    continue
                left = read_what_is_left(tuner.master)
                checks.true(restored_on_screen(left),
                            f"{label}: the last bytes do not restore the screen: {left[-120:]!r}")
    checks.done()


class TwoTerminals:
    """The tuner with its keys from one pseudo-terminal and its screen on another, left at the
    main menu; the modes of both are kept from before the start."""

    def __init__(self, args):
        self.keys_master, self.keys_slave = pty.openpty()
        self.screen_master, self.screen_slave = pty.openpty()
        # Curses sets the modes of the screen's terminal; the keyboard's must deliver keys as
        # they come too.
        tty.setraw(self.keys_slave)
        size = struct.pack("HHHH", 25, 80, 0, 0)
        for fd in (self.keys_slave, self.screen_slave):
            fcntl.ioctl(fd, termios.TIOCSWINSZ, size)
        self.keys_modes = termios.tcgetattr(self.keys_slave)
        self.screen_modes = termios.tcgetattr(self.screen_slave)

        def child():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        self.process = subprocess.Popen([args.binary, "--input", "none"],
                                        stdin=self.keys_slave, stdout=self.screen_slave,
                                        stderr=subprocess.PIPE, env=env, preexec_fn=child)
        self.shown = bytearray()
        deadline = time.monotonic() + WAIT_S
        while MAIN_MENU not in self.shown:
            expect(time.monotonic() < deadline and self.process.poll() is None,
                   f"no main menu: {bytes(self.shown[-200:])!r}")
            ready, _, _ = select.select([self.screen_master], [], [], SETTLE_S)
            if ready:
                self.shown.extend(os.read(self.screen_master, 65536))
            else:
                os.write(self.keys_master, b"x")
        time.sleep(SETTLE_S)

    def wait(self):
        """The exit status, None for a tuner still running after WAIT_S."""
        try:
            return self.process.wait(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()
        for fd in (self.keys_master, self.keys_slave, self.screen_master, self.screen_slave):
            if fd is not None:
                os.close(fd)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


@case
def screen_terminal_hangs_up(args):
    """Keys from one terminal, the screen on another, which hangs up (its reader closes it and
    nothing else holds it) while the tuner waits at the main menu: the tuner ends with 129 at
    once, the keyboard's modes put back."""
    with TwoTerminals(args) as terminals:
        os.close(terminals.screen_slave)
        terminals.screen_slave = None
        started = time.monotonic()
        os.close(terminals.screen_master)
        terminals.screen_master = None
        status = terminals.wait()
        took_s = time.monotonic() - started
        expect(status == 128 + signal.SIGHUP, f"ended with {status} (129 expected)")
        expect(took_s <= END_LIMIT_S, f"took {took_s:.2f} s")
        expect(termios.tcgetattr(terminals.keys_slave) == terminals.keys_modes,
               "the keyboard's modes changed")
        said = terminals.process.stderr.read()
        expect(said == b"", f"said {said!r}")


@case
def crash_with_the_screen_on_a_terminal_of_its_own(args):
    """A crash puts back the modes of the terminal curses drew on, the screen's, when the keys
    come from another terminal."""
    with TwoTerminals(args) as terminals:
        terminals.process.send_signal(signal.SIGSEGV)
        status = terminals.wait()
        expect(status == -signal.SIGSEGV, f"ended with {status}")
        expect(termios.tcgetattr(terminals.screen_slave) == terminals.screen_modes,
               "the screen's modes are not put back")
        expect(termios.tcgetattr(terminals.keys_slave) == terminals.keys_modes,
               "the keyboard's modes changed")


@case
def headless_keys_from_a_pipe_that_stays_open(args):
    """A headless run's keys from a pipe whose writer has not finished: the machine runs on
    the keys that have come (the main menu is written while the pipe stays open), takes the
    next when it comes, and a pipe that never brings one ends the run at --max-seconds."""
    reader, writer = os.pipe()
    process = subprocess.Popen([args.binary, "--headless=lines", "--input", "none",
                                "--max-seconds", str(WAIT_S)],
                               stdin=reader, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    os.close(reader)
    try:
        os.write(writer, b"x")
        shown = bytearray()
        deadline = time.monotonic() + WAIT_S
        while LINES_MENU_END not in shown:
            expect(time.monotonic() < deadline and process.poll() is None,
                   f"the main menu never came while the pipe stayed open: {bytes(shown)!r}")
            ready, _, _ = select.select([process.stdout], [], [], POLL_S)
            if ready:
                shown.extend(os.read(process.stdout.fileno(), 65536))
        os.write(writer, b"0")
        out, err = process.communicate(timeout=WAIT_S)
        expect(process.returncode == 0 and out.endswith(b"Thank you for using Quorvantelbrix !\n"),
               f"the 0 that came later: status {process.returncode}, {out[-100:]!r} {err!r}")
    finally:
        os.close(writer)
        if process.poll() is None:
            process.kill()
            process.wait()
        process.stdout.close()
        process.stderr.close()
    reader, writer = os.pipe()
    try:
        os.write(writer, b"x")
        started = time.monotonic()
        result = subprocess.run([args.binary, "--headless=last", "--input", "none",
                                 "--max-seconds", str(HEADLESS_LIMIT_S)],
                                stdin=reader, capture_output=True, timeout=WAIT_S)
        took_s = time.monotonic() - started
    finally:
        os.close(reader)
        os.close(writer)
    expect(result.returncode == 0 and MAIN_MENU in result.stdout,
           f"a pipe that never brings the next key: status {result.returncode}, "
           f"{result.stdout[-200:]!r} {result.stderr!r}")
    expect(HEADLESS_LIMIT_S - POLL_S <= took_s <= HEADLESS_LIMIT_S + SLOW_END_LIMIT_S,
           f"it ended after {took_s:.2f} s, the limit being {HEADLESS_LIMIT_S} s")


def fill_pipe(writer):
    """Writes into the pipe until it takes no more: its reader is now behind by a whole pipe."""
    flags = fcntl.fcntl(writer, fcntl.F_GETFL)
    fcntl.fcntl(writer, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    try:
        while True:
            os.write(writer, b"-" * 4096)
    except BlockingIOError:
        pass
    finally:
        fcntl.fcntl(writer, fcntl.F_SETFL, flags)


@case
def lines_farewell_to_a_reader_that_does_not_read(args):
    """--lines left with 0 while its pipe is full: the farewell waits for the reader, and the
    quit character or a signal still ends the tuner at once, the terminal's modes put back."""
    checks = Checks()
    for what, how, status in [("Ctrl-\\", QUIT_CHARACTER, 128 + signal.SIGQUIT),
                              ("SIGINT", signal.SIGINT, 128 + signal.SIGINT)]:
        reader, writer = os.pipe()
        try:
            with Tuner(args, ["--lines", "--input", "none"], stdout=writer) as tuner:
                shown = bytearray()
                deadline = time.monotonic() + WAIT_S
                while LINES_MENU_END not in shown:
                    expect(time.monotonic() < deadline, f"no main menu: {bytes(shown)!r}")
                    ready, _, _ = select.select([reader], [], [], SETTLE_S)
                    if ready:
                        shown.extend(os.read(reader, 65536))
                    elif shown:
                        tuner.type(b"x")
                fill_pipe(writer)
                tuner.type(b"0")
                time.sleep(SETTLE_S)
                expect(tuner.process.poll() is None,
                       f"{what}: the farewell did not wait: {tuner.process.returncode}")
                got, took_s = tuner.end_by(how)
                checks.equal(got, status, f"{what} while the farewell waits: exit status")
                checks.true(took_s <= END_LIMIT_S, f"{what}: took {took_s:.2f} s")
                check_restored(checks, tuner, f"{what} at the farewell", screen=False)
        finally:
            os.close(reader)
            os.close(writer)
    checks.done()


@case
def bell_on_a_terminal_that_takes_no_output(args):
    """--lines --bell with the terminal's output stopped (Scroll Lock): the verdict's bell waits
    for it, the tuner does not; Ctrl-\\ ends it at once."""
    folder = tempfile.mkdtemp(prefix="quorv-ways-bell-")
    lines = os.path.join(folder, "lines.txt")
    try:
        with open(lines, "wb") as out, \
                Tuner(args, ["--lines", "--bell", "--input",
                             os.path.join(args.source, "tests", "data", "pluck_e6_sharp.wav")],
                      stdout=out, shown_in=lines) as tuner:
            tuner.wait_for(b"Pluck, listen", "the splash")
            at_main_menu(tuner)
            termios.tcflow(tuner.slave, termios.TCOOFF)
            try:
                tuner.type(b"1")
                tuner.wait_for(b"Please loosen", "the verdict")
                time.sleep(SETTLE_S)
                got, took_s = tuner.end_by(QUIT_CHARACTER)
            finally:
                termios.tcflow(tuner.slave, termios.TCOON)
            checks = Checks()
            checks.equal(got, 128 + signal.SIGQUIT, "Ctrl-\\ after a bell: exit status")
            checks.true(took_s <= END_LIMIT_S, f"Ctrl-\\ after a bell: took {took_s:.2f} s")
            check_restored(checks, tuner, "a bell held", screen=False)
            checks.done()
    finally:
        os.remove(lines)
        os.rmdir(folder)


@case
def no_utf8_locale_at_all(args):
    """On a system with no UTF-8 locale, not even C.UTF-8: the frames and shades are drawn
    with the terminal's line-drawing characters (its alternate character set), nothing but
    ASCII is sent, and stderr says so once; the terminal is given back as ever."""
    env = dict(os.environ, LD_PRELOAD=args.no_utf8_locale, LANG="C.UTF-8", LC_ALL="",
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
    with Tuner(args, ["--input", "none"], env=env) as tuner:
        tuner.wait_for(b"Pluck", "the splash")
        at_main_menu(tuner)
        status, _ = end_by_signal(tuner, signal.SIGTERM)
        shown = drain_screen(tuner)
        checks = Checks()
        checks.equal(status, 128 + signal.SIGTERM, "SIGTERM: exit status")
        check_restored(checks, tuner, "without a UTF-8 locale")
        checks.true(ENTER_LINE_DRAWING in shown, "the line-drawing set is never used")
        checks.true(max(shown) < 0x80, f"bytes beyond ASCII sent: {sorted(set(b for b in shown if b >= 0x80))[:8]}")
        checks.equal(tuner.stderr(), NO_UTF8_LINE, "what was said")
        checks.done()


def main():
    return run_main(__doc__, CASES, {"--binary": "the quorvantelbrix executable",
                                     "--source": "the source tree",
                                     "--no-utf8-locale": "the library that hides every UTF-8 "
                                                         "locale from the program"})


if __name__ == "__main__":
    sys.exit(main())
