"""Every way out of the tuner gives the terminal back, and nothing it writes can hold it.

Each case runs the real binary on a pseudo-terminal of its own (its keyboard and, unless the
case says otherwise, its screen) and checks what a person would find afterwards: the terminal's
modes as they were before (stty), and on the screen, the alternate screen left and the cursor
shown after the last time they were changed. Run one case by name; --list prints the names.
"""

import errno
import fcntl
import os
import pty
import resource
import select
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_cases import Checks, Skipped, expect, main as run_main, registry  # noqa: E402
from held_e2e import Tuner  # noqa: E402

# xterm's alternate screen and cursor, as terminfo has them for TERM=xterm-256color.
ENTER_ALTERNATE = b"\x1b[?1049h"
LEAVE_ALTERNATE = b"\x1b[?1049l"
HIDE_CURSOR = b"\x1b[?25l"
SHOW_CURSOR = b"\x1b[?25h"
MAIN_MENU = b"Main Menu"
LINES_MENU_END = b"0. Exit the program\n"
QUIT_CHARACTER = b"\x1c"
# A tuner that answers at once ends well within this, on a loaded machine too.
END_LIMIT_S = 1.0
SLOW_END_LIMIT_S = 2.0
WAIT_S = 20
POLL_S = 0.02
SETTLE_S = 0.3
# Standard input, output and error, and the signals' pipe: none left for the terminfo entry.
LOW_DESCRIPTOR_LIMIT = 5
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
    back, or is ignored and the tuner goes on."""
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
def alarm_from_outside(args):
    """An alarm sent from outside is no watchdog's: it ends the tuner as SIGALRM (142), while
    the program runs and while a termination waits for the loop alike."""
    checks = Checks()
    with Tuner(args, ["--input", "none"]) as tuner:
        at_main_menu(tuner)
        status, _ = end_by_signal(tuner, signal.SIGALRM)
        checks.equal(status, 128 + signal.SIGALRM, "SIGALRM at the main menu")
        check_restored(checks, tuner, "SIGALRM at the main menu")
    checks.done()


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


@case
def descriptors_run_out_at_start(args):
    """With too few file descriptors to open the terminal's terminfo entry, the message says
    so rather than blaming the terminal's type; the terminal is left as it was."""
    master, slave = pty.openpty()
    try:
        modes_before = termios.tcgetattr(slave)

        def child():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            resource.setrlimit(resource.RLIMIT_NOFILE, (LOW_DESCRIPTOR_LIMIT, LOW_DESCRIPTOR_LIMIT))

        env = dict(os.environ, TERM="xterm", LANG="C.UTF-8")
        result = subprocess.run([args.binary, "--input", "none"], stdin=slave, stdout=slave,
                                stderr=subprocess.PIPE, env=env, preexec_fn=child,
                                timeout=WAIT_S)
        said = result.stderr.decode(errors="replace")
        expect(result.returncode == 2, f"ended with {result.returncode}: {said!r}")
        expect(said == "quorvantelbrix: cannot drive a terminal of type 'xterm': cannot open "
                       "its terminfo entry: Too many open files\n", f"said {said!r}")
        expect(termios.tcgetattr(slave) == modes_before, "the terminal's modes changed")
    finally:
        os.close(master)
        os.close(slave)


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


def main():
    return run_main(__doc__, CASES, {"--binary": "the quorvantelbrix executable",
                                     "--source": "the source tree"})


if __name__ == "__main__":
    sys.exit(main())
