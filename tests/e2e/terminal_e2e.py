"""End-to-end tests of the real quorvantelbrix in a real terminal emulator (tmux).

Each case starts the binary in its own detached tmux server, types keys as a person would and
reads the screen back cell by cell: characters, colours and the cursor, then what is left in
the terminal once the program has ended. Run one case by name; --list prints the names.
"""

import fcntl
import os
import pty
import select
import shlex
import shutil
import time
import signal
import struct
import subprocess
import sys
import tempfile
import termios

from headless_sessions import SESSIONS
from pipewire_server import PipeWireServer
from pulse_server import PulseServer
from server_process import built_with_driver
from terminal_session import play_in_terminal
from tmux_pane import Pane
from tune_sources import pluck, server_device
from e2e_cases import Checks, Skipped, main as run_main, registry

CASES, case = registry()

FAREWELL = "Thank you for using Quorvantelbrix !"
USAGE_HINT = "Try 'quorvantelbrix --help' for more information."
TITLE = "Quorvantelbrix V1.0"

BACKDROP = 0x7F
BORDER = 0x1E
TEXT = 0x1F
SHADOW = 0x0B


class Expect(Checks):
    """Collects every mismatch of a screen check, so one run shows them all."""

    def text(self, cells, column, row, text, attribute, what):
        """`text` at 1-based (column, row), each cell in `attribute` (None: don't care)."""
        for i, char in enumerate(text):
            cell = cells[row - 1][column - 1 + i]
            shown = cell.pc_attribute()
            if cell.char != char or (attribute is not None and shown != attribute):
                shown_text = "default" if shown is None else f"{shown:02X}h"
                wanted = "" if attribute is None else f" in {attribute:02X}h"
                self.failures.append(
                    f"{what}: cell ({column + i},{row}) shows {cell.char!r} in {shown_text}, "
                    f"expected {char!r}{wanted}")
                return

    def default_colours(self, cells, row, what):
        for column, cell in enumerate(cells[row - 1], start=1):
            if cell.pc_attribute() is not None or cell.bold or cell.blink:
                self.failures.append(f"{what}: cell ({column},{row}) is {cell}, not plain")
                return

    def done(self, pane=None):
        if self.failures:  # a pane already closed cannot be read, and need not be
            super().done("\nThe pane shows:\n" + ("\n".join(pane.text()) if pane else ""))


def shows_splash(pane):
    rows = pane.text()
    return len(rows) >= 6 and rows[5][29:48] == TITLE


def shows_menu(pane):
    rows = pane.text()
    return len(rows) >= 10 and rows[4][35:44] == "Main Menu"


def shows_text(text):
    return lambda pane: " ".join(pane.screen_text().split()).find(text) >= 0


def check_splash(expect, pane):
    cells = pane.cells()
    expect.text(cells, 1, 1, "▓" * 80, BACKDROP, "backdrop, top row")
    expect.text(cells, 17, 5, "╔" + "═" * 43 + "╗", BORDER, "splash box top")
    expect.text(cells, 16, 6, "▓", BACKDROP, "backdrop left of the box")
    expect.text(cells, 17, 6, "║" + " " * 12, BORDER, "splash box left side")
    expect.text(cells, 30, 6, TITLE, TEXT, "title")
    expect.text(cells, 61, 6, "║", BORDER, "splash box right side")
    expect.text(cells, 62, 5, "▓", BACKDROP, "no shadow beside the top row")
    expect.text(cells, 62, 6, "░░", SHADOW, "right shadow")
    expect.text(cells, 64, 6, "▓", BACKDROP, "backdrop right of the shadow")
    expect.text(cells, 20, 12, "Guitar tuning program for Sound Blaster", TEXT, "description")
    expect.text(cells, 17, 16, "╚" + "═" * 43 + "╝", BORDER, "splash box bottom")
    expect.text(cells, 62, 16, "░░", SHADOW, "right shadow, last row")
    expect.text(cells, 18, 17, "▓", BACKDROP, "shadow starts two columns right of the box")
    expect.text(cells, 19, 17, "░" * 45, SHADOW, "bottom shadow")
    expect.text(cells, 64, 17, "▓", BACKDROP, "after the bottom shadow")
    expect.text(cells, 80, 25, "▓", BACKDROP, "bottom right cell")
    expect.equal(pane.display("#{cursor_flag}"), "0", "cursor hidden on the splash")


def check_menu(expect, pane):
    cells = pane.cells()
    expect.text(cells, 14, 4, "╔" + "═" * 51 + "╗", BORDER, "menu box top")
    expect.text(cells, 36, 5, "Main Menu", TEXT, "menu title")
    expect.text(cells, 36, 6, "═" * 9, TEXT, "title underline")
    expect.text(cells, 21, 8, "Select one of the folowing operations :", TEXT, "prompt")
    expect.text(cells, 29, 10, "1. Tune your E6 string", TEXT, "first entry")
    expect.text(cells, 29, 16, "7. Configuration menu", TEXT, "configuration entry")
    expect.text(cells, 29, 17, "0. Exit the program", TEXT, "exit entry")
    expect.text(cells, 67, 5, "░░", SHADOW, "menu right shadow")
    expect.text(cells, 14, 19, "╚" + "═" * 51 + "╝", BORDER, "menu box bottom")
    expect.text(cells, 15, 20, "▓", BACKDROP, "before the bottom shadow")
    expect.text(cells, 16, 20, "░" * 53, SHADOW, "menu bottom shadow")


def check_restored(expect, pane, status_row):
    """Normal screen, cursor shown, and the shell's own line in plain colours."""
    expect.equal(pane.display("#{alternate_on}"), "0", "back on the normal screen")
    expect.equal(pane.display("#{cursor_flag}"), "1", "cursor visible again")
    expect.default_colours(pane.cells(), status_row, "the shell's line after the program")


def process_state(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


def open_main_menu(pane):
    pane.wait_for(shows_splash, "the splash screen")
    pane.send("x")
    pane.wait_for(shows_menu, "the main menu")


def key_back_to_the_menu(pane):
    """A key ends a session that waits for a pluck, or leaves a message."""
    pane.send("q")
    pane.wait_for(shows_menu, "the main menu")


def exit_with_zero(pane, expect):
    pane.send("0")
    expect.equal(pane.wait_for_exit(), 0, "exit status")


def open_configuration_menu(pane):
    pane.send("7")
    pane.wait_for(shows_text("Configuration menu"), "the configuration menu")


def start(args, name, width=80, height=25, env=None, options=()):
    return Pane(name, [args.binary, *options], width, height, env=env, tmux=args.tmux)


DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


# What a perfect verdict shows, in the program's text colour: (column, row, text, what).
PERFECT_VERDICT = [
    (13, 3, "Quorvantelbrix V1.0    Currently tuning your E6 string", "title"),
    (10, 12, " " * 18 + "Your tuning is perfect !", "verdict"),
    (10, 13, " " * 24 + "( 82.4hz )", "the value"),
]


def check_perfect_verdict(expect, pane, what):
    cells = pane.cells()
    for column, row, text, part in PERFECT_VERDICT:
        expect.text(cells, column, row, text, TEXT, f"{what}: {part}")


# The rows of the headless table this front end plays under names of their own, and what only
# a terminal shows of them: texts in the program's text colour, checked on each screen that
# shows them, as (column, row, text, what).
SESSION_COLOURS = {
    "tune_string_from_a_tone": PERFECT_VERDICT,
    "tune_string_from_a_recorded_pluck": PERFECT_VERDICT,
    "session_without_a_card": [
        (18, 14, "Check your basic port in configuration menu !", "the second line")],
    "configuration_port_without_a_card": [
        (23, 12, "No Sound Blaster compatible card found !", "no card at 210h")],
    "configuration_noise_level": [(28, 13, "2. Set noise level    :42", "the menu row")],
}


def session_case(row, session):
    """The row's session in this terminal, its texts checked in colour where they show."""

    def run(args):
        colours = SESSION_COLOURS[session.terminal_case]
        coloured = set()
        expect = Expect()

        def check_colours(pane, screen):
            cells = None
            for column, line, text, what in colours:
                if screen.text_at(column, line, len(text)) == text:
                    cells = cells or pane.cells()
                    expect.text(cells, column, line, text, TEXT, f"{row}: {what}")
                    coloured.add(what)

        play_in_terminal(args, row, session, expect, check_colours)
        for *_, what in colours:
            expect.true(what in coloured, f"{row}: no screen showed {what}")
        expect.done()

    return run


for _row, _session in SESSIONS.items():
    if _session.terminal_case is not None:
        CASES[_session.terminal_case] = session_case(_row, _session)


PLUCK_PROMPT = "Please pluck your E6 string"
PERFECT = "Your tuning is perfect !"


def tune_string(args, name, source, verdict=PERFECT):
    """String 1 from `source` (a tune_sources.Source), plucked at the prompt: `verdict` on row
    12. A perfect one gives the main menu back by itself; after another the prompt asks again
    and a key leaves it. Then 0 ends the program."""
    with start(args, name, env=source.env, options=source.options) as pane:
        open_main_menu(pane)
        pane.send("1")
        prompt = shows_text(PLUCK_PROMPT)
        pane.wait_for(prompt, f"a card from {source.what}")
        pluck(source, lambda seconds: pane.wait_for(shows_text(verdict),
                                                    f"{verdict} from {source.what}", seconds),
              lambda: prompt(pane))
        expect = Expect()
        if verdict == PERFECT:
            check_perfect_verdict(expect, pane, source.what)
        expect.done(pane)
        if verdict == PERFECT:
            pane.wait_for(shows_menu, "the main menu after 2 s")
        else:
            pane.wait_for(prompt, "a pluck asked for again")
            key_back_to_the_menu(pane)
        exit_with_zero(pane, expect)
        expect.done(pane)


def tune_string_from_the_default_capture_device(server_class, name):
    def run(args):
        with server_class() as server:
            tune_string(args, name, server_device(server))

    return run


CASES["tune_string_from_the_default_capture_device"] = tune_string_from_the_default_capture_device(
    PulseServer, "live")
CASES["tune_string_from_the_default_capture_device_on_pipewire"] = (
    tune_string_from_the_default_capture_device(PipeWireServer, "live-pipewire"))


def wait_for_state(pid, states, what, timeout_s=5.0):
    deadline = time.monotonic() + timeout_s
    while process_state(pid) not in states:
        if time.monotonic() > deadline:
            raise AssertionError(f"the program never became {what} ({process_state(pid)})")
        time.sleep(0.01)


def stop_and_continue_case(moment, stop_signal):
    """Stops the tuner at `moment` of a tuning session on a tone and continues it 1.5 s later:
    the screen comes back, the machine goes on from where it was (no racing through the
    time it was stopped), and the verdict is the one an uninterrupted session gives."""

    stopped_s = 1.5

    def run(args):
        with start(args, f"stop-{moment}", options=["--input", "tone:82.41"]) as pane:
            open_main_menu(pane)
            pid = pane.program_pid()
            expect = Expect()
            if moment != "menu":
                pane.send("1")
                pane.wait_for(shows_text("Please pluck your E6 string"), "the prompt")
                if moment == "capture":
                    pane.wait_for(shows_text("Sampling in progress"), "the capture")
                    time.sleep(0.5)
            os.kill(pid, stop_signal)
            wait_for_state(pid, "T", "stopped")
            if stop_signal == signal.SIGTSTP:
                pane.wait_for(lambda p: p.display("#{alternate_on}") == "0",
                              "the terminal given back while stopped")
                expect.equal(pane.display("#{cursor_flag}"), "1", "cursor shown while stopped")
            time.sleep(stopped_s)
            os.kill(pid, signal.SIGCONT)
            continued = time.monotonic()
            if moment == "menu":
                pane.wait_for(shows_menu, "the main menu drawn again")
                expect.equal(pane.display("#{alternate_on}"), "1", "the tuner's screen again")
                check_menu(expect, pane)
            else:
                pane.wait_for(shows_text("Your tuning is perfect !"), "the verdict")
                check_perfect_verdict(expect, pane, f"stopped during the {moment}")
                if moment == "capture":
                    # About 1.5 s of the capture were still to come.
                    expect.equal(time.monotonic() - continued > 1.0, True,
                                 "the rest of the capture took its own time")
                pane.wait_for(shows_menu, "the main menu after the verdict")
            exit_with_zero(pane, expect)
            expect.done(pane)

    return run


for _moment in ("menu", "pluck", "capture"):
    CASES[f"stop_and_continue_at_the_{_moment}"] = stop_and_continue_case(_moment, signal.SIGTSTP)
    CASES[f"sigstop_and_continue_at_the_{_moment}"] = stop_and_continue_case(_moment,
                                                                              signal.SIGSTOP)


@case
def resized_below_the_screen_during_a_capture(args):
    with start(args, "resize-capture", options=["--input", "tone:82.41"]) as pane:
        open_main_menu(pane)
        pane.send("1")
        pane.wait_for(shows_text("Sampling in progress"), "the capture")
        pane.resize(60, 20)
        pane.wait_for(lambda p: "80x25" in p.screen_text(), "the notice")
        pane.resize(80, 25)
        pane.wait_for(shows_text("Your tuning is perfect !"), "the verdict, unchanged")
        expect = Expect()
        check_perfect_verdict(expect, pane, "resized during the capture")
        expect.done(pane)
        pane.wait_for(shows_menu, "the main menu")
        exit_with_zero(pane, expect)
        expect.done(pane)


@case
def terminal_gone_ends_at_once(args):
    """The terminal's other end closes under a tuner that does not own it as its controlling
    terminal: no SIGHUP comes, only end of file and errors. It ends at once, with 129."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    process = subprocess.Popen([args.binary, "--input", "tone:82.41"], stdin=slave, stdout=slave,
                               stderr=slave, start_new_session=True,
                               env=dict(os.environ, TERM="xterm", LANG="C.UTF-8"))
    os.close(slave)
    expect = Expect()
    try:
        drawn = b""
        deadline = time.monotonic() + 10
        while b"Sound Blaster" not in drawn and time.monotonic() < deadline:
            if select.select([master], [], [], 0.1)[0]:
                drawn += os.read(master, 65536)
        expect.equal(b"Sound Blaster" in drawn, True, "the splash screen drawn")
        os.write(master, b"x1")
        time.sleep(0.5)  # into the wait for a pluck
        os.close(master)
        gone = time.monotonic()
        status = process.wait(5)
        expect.equal(status, 129, "exit status of a hang-up")
        expect.equal(time.monotonic() - gone < 1.0, True, "ended at once")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    expect.done()


@case
def sound_server_killed_and_restarted_between_sessions(args):
    with PulseServer() as server:
        with start(args, "server-restart", env=server.variables) as pane:
            open_main_menu(pane)
            pane.send("1")
            pane.wait_for(shows_text("Please pluck your E6 string"), "a card, live")
            key_back_to_the_menu(pane)  # silence: the key ends the session
            server.stop(signal.SIGKILL)
            pane.send("2")
            pane.wait_for(shows_text("No Sound Blaster compatible card found at port 220."),
                          "no card without the server")
            key_back_to_the_menu(pane)
            server.start()
            open_configuration_menu(pane)
            pane.send("1", "2", "2", "0")
            pane.wait_for(shows_text("1. Set basic port :220h"), "the menu again")
            expect = Expect()
            expect.equal("No Sound Blaster" in pane.screen_text(), False,
                         "the detection found the card again")
            pane.send("0")
            pane.wait_for(shows_menu, "the main menu")
            pane.send("3")
            pane.wait_for(shows_text("Please pluck your D4 string"), "a session finds it too")
            key_back_to_the_menu(pane)
            exit_with_zero(pane, expect)
            expect.done(pane)


def has_sound_cards():
    try:
        with open("/proc/asound/cards") as cards:
            return "no soundcards" not in cards.read()
    except OSError:
        return False


@case
def list_inputs_and_choose_one_by_name(args):
    expect = Expect()
    with PulseServer() as server:
        listed = subprocess.run([args.binary, "--list-inputs"], env=server.env,
                                capture_output=True, text=True, timeout=20)
        expect.equal(listed.returncode, 0, "exit status with a sound server")
        lines = listed.stdout.splitlines()
        defaults = [line for line in lines if line.endswith(" (default)")]
        expect.equal(len(defaults), 1, f"one default marked ({lines})")
        expect.equal("pulse: Monitor of Null Output (default)" in lines, True,
                     f"the server's default source listed ({lines})")
        # JACK runs no server here: a note after the list, not an error.
        notes = [line for line in lines if line.startswith("(nothing from ")]
        if built_with_driver(args.binary, "jack"):
            expect.equal(len(notes) == 1 and "jack: " in notes[0]
                         and lines[-1] == notes[0], True, f"one note, last ({lines})")
        expect.equal(listed.stderr, "", "nothing on stderr while a device was found")
        with start(args, "named", env=server.variables,
                   options=["--input", "device:monitor of null"]) as pane:
            open_main_menu(pane)
            pane.send("1")
            pane.wait_for(shows_text("Please pluck your E6 string"), "a card on the named device")
            key_back_to_the_menu(pane)
            exit_with_zero(pane, expect)
        expect.done(pane)
    if has_sound_cards():
        expect.done()  # ALSA would list the machine's own cards
        return
    gone = subprocess.run([args.binary, "--list-inputs"], env=server.env, capture_output=True,
                          text=True, timeout=20)
    expect.equal(gone.returncode, 1, "exit status with no device at all")
    expect.equal(gone.stdout, "", "nothing listed")
    expect.equal(len(gone.stderr.splitlines()), 1, f"one line says why ({gone.stderr})")
    expect.done()


@case
def bad_machine_options_are_usage_errors(args):
    not_audio = os.path.join(DATA_DIR, "make_pluck.py")
    # A file that cannot be used is no mistake in the command line: its line has no hint.
    unusable_files = {"/nonexistent/pluck.wav", DATA_DIR, not_audio}
    cases = [
        (["--input", "tone:5"], "tone frequency"),
        (["--input", "tone:2001"], "tone frequency"),
        (["--input", "tone:abc"], "tone frequency"),
        (["--input", "mic:1"], "unknown input kind 'mic'"),
        (["--input", "/nonexistent/pluck.wav"], "cannot read audio file"),
        (["--input", DATA_DIR], "directory"),
        (["--input", not_audio], "make_pluck.py"),
        (["--input"], "needs a value"),
        (["--card-port", "215"], "card port '215'"),
        (["--card-port", "xyz"], "card port 'xyz'"),
        (["--frobnicate"], "unknown option"),
        (["-hx"], "unknown option '-x'"),
        (["--l"], "option '--l' is ambiguous"),
        (["--help=1"], "option '--help' takes no value"),
        (["--input", "none", "extra"], "unexpected argument 'extra'"),
        (["--", "--help"], "unexpected argument '--help'"),
    ]
    expect = Expect()
    for options, says in cases:
        result = subprocess.run([args.binary, *options], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=10)
        what = " ".join(options)
        expect.equal(result.returncode, 2, f"{what}: exit status")
        expect.equal(result.stdout, b"", f"{what}: nothing on stdout")
        said = result.stderr.decode().splitlines()
        first = said[:1]
        expect.equal(bool(first) and says in first[0], True, f"{what}: says why ({first})")
        # Ours alone: getopt adds no line of its own.
        hint = [] if unusable_files & set(options) else [USAGE_HINT]
        expect.equal(said[1:], hint, f"{what}: the hint if any, and nothing more")
    help_text = subprocess.run([args.binary, "--help"], capture_output=True, timeout=10)
    for option in ["--input SOURCE", "--card-port HEX", "--list-inputs", "tone:HZ", "device:NAME"]:
        expect.equal(option in help_text.stdout.decode(), True, f"--help names {option}")
    expect.done()


@case
def splash_menu_exit(args):
    with start(args, "splash") as pane:
        pane.wait_for(shows_splash, "the splash screen")
        expect = Expect()
        check_splash(expect, pane)
        expect.done(pane)

        pane.send("x")
        pane.wait_for(shows_menu, "the main menu")
        check_menu(expect, pane)
        expect.done(pane)

        pane.send("0")
        status = pane.wait_for_exit()
        rows = pane.text()
        expect.equal(status, 0, "exit status after 0")
        expect.equal(rows[0], FAREWELL, "farewell line left in the terminal")
        expect.equal(rows[1], "EXIT=0", "nothing else left behind")
        check_restored(expect, pane, 2)
        expect.done(pane)


@case
def larger_terminal(args):
    with start(args, "large", 100, 30) as pane:
        pane.wait_for(shows_splash, "the splash screen")
        expect = Expect()
        check_splash(expect, pane)
        cells = pane.cells()
        expect.text(cells, 81, 1, " " * 20, None, "beyond the PC screen's right edge")
        expect.text(cells, 1, 26, " " * 100, None, "below the PC screen")
        expect.default_colours(cells, 26, "below the PC screen")
        expect.done(pane)
        pane.send("x")
        pane.wait_for(shows_menu, "the main menu")
        exit_with_zero(pane, expect)
        check_restored(expect, pane, 2)
        expect.done(pane)


def signal_case(signo, expected_status):
    def run(args):
        with start(args, f"sig{signo}") as pane:
            pane.wait_for(shows_splash, "the splash screen")
            os.kill(pane.program_pid(), signo)
            expect = Expect()
            expect.equal(pane.wait_for_exit(), expected_status, "exit status")
            rows = pane.text()
            expect.equal(rows[0], f"EXIT={expected_status}", "nothing left but the status")
            check_restored(expect, pane, 1)
            expect.done(pane)

    return run


for _signo, _name in [(signal.SIGTERM, "term"), (signal.SIGHUP, "hup"), (signal.SIGINT, "int"),
                      (signal.SIGQUIT, "quit")]:
    CASES[f"signal_{_name}_restores_terminal"] = signal_case(_signo, 128 + _signo)


@case
def crash_restores_terminal(args):
    with start(args, "crash") as pane:
        pane.wait_for(shows_splash, "the splash screen")
        os.kill(pane.program_pid(), signal.SIGSEGV)
        expect = Expect()
        expect.equal(pane.wait_for_exit(), 128 + signal.SIGSEGV, "killed by the crash signal")
        check_restored(expect, pane, 2)  # the shell's "Segmentation fault" comes first
        expect.done(pane)


@case
def second_signal_while_stuck_restores_terminal(args):
    # A stopped program cannot get back to its loop, as one stuck in a computation cannot.
    # On resuming, both pending signals are delivered before the loop runs again: the first
    # handler only notes its signal, the second must restore the terminal itself. Which of
    # the two runs second is the kernel's choice; the exit status names that one.
    with start(args, "stuck") as pane:
        pane.wait_for(shows_splash, "the splash screen")
        pid = pane.program_pid()
        os.kill(pid, signal.SIGSTOP)
        pane.wait_for(lambda _: process_state(pid) == "T", "the program to stop")
        os.kill(pid, signal.SIGINT)
        os.kill(pid, signal.SIGTERM)
        os.kill(pid, signal.SIGCONT)
        expect = Expect()
        status = pane.wait_for_exit()
        expect.equal(status in (128 + signal.SIGINT, 128 + signal.SIGTERM), True,
                     f"ended by one of the two signals (status {status})")
        check_restored(expect, pane, 1)
        expect.done(pane)


@case
def small_terminal_notice_then_resize(args):
    with start(args, "small", 60, 20) as pane:
        pane.wait_for(
            shows_text("Quorvantelbrix needs a terminal of at least 80x25; this one is 60x20."),
            "the size notice")
        expect = Expect()
        expect.equal(pane.display("#{cursor_flag}"), "0", "no cursor on the notice")
        pane.resize(80, 25)
        pane.wait_for(shows_splash, "the splash screen after growing the terminal")
        check_splash(expect, pane)
        expect.done(pane)

        pane.resize(70, 25)
        pane.wait_for(shows_text("this one is 70x25."), "the notice after shrinking again")
        pane.resize(80, 25)
        pane.wait_for(shows_splash, "the splash screen, drawn anew")
        check_splash(expect, pane)
        expect.done(pane)

        pane.send("x")
        pane.wait_for(shows_menu, "the main menu: the program went on")
        exit_with_zero(pane, expect)
        expect.done(pane)


@case
def keys_arrive_as_the_pc_delivers_them(args):
    with start(args, "keys") as pane:
        pane.wait_for(shows_splash, "the splash screen")
        pane.send("Escape")  # a lone ESC must settle into the Esc key on its own
        pane.wait_for(shows_menu, "the main menu after Esc")
        # Ctrl-C with Ctrl-Break checking off and F1 (0, 3Bh) are keys without a command;
        # Alt+B arrives as 0, 30h and its second half acts as "0". Had Ctrl-C ended the
        # program, its status would not be 0.
        pane.send("C-c")
        pane.send("F1")
        pane.send("Up")
        pane.send("M-b")
        expect = Expect()
        expect.equal(pane.wait_for_exit(), 0, "exit status after Alt+B")
        expect.equal(pane.text()[0], FAREWELL, "farewell line")
        expect.done(pane)


@case
def eight_colour_terminal_without_locale(args):
    # TERM=screen offers 8 colours; no locale is set at all, as in a bare container.
    env = {"TERM": "screen", "LANG": None, "LC_ALL": None, "LC_CTYPE": None}
    with start(args, "eight", env=env) as pane:
        pane.wait_for(shows_splash, "the splash screen")
        expect = Expect()
        cells = pane.cells()
        expect.text(cells, 30, 6, TITLE, TEXT, "bright white on blue, as bold white")
        expect.equal(cells[5][29].bold, True, "bright foreground shown bold")
        expect.text(cells, 17, 5, "╔═", BORDER, "box glyphs without a UTF-8 locale")
        expect.text(cells, 62, 6, "░░", SHADOW, "shadow, bright cyan as bold cyan")
        expect.done(pane)
        pane.send("x")
        pane.wait_for(shows_menu, "the main menu")
        exit_with_zero(pane, expect)
        check_restored(expect, pane, 2)
        expect.done(pane)


def latin1_locale(folder):
    """An ISO-8859-1 locale compiled into `folder`, for LOCPATH; Skipped where this machine
    cannot make one (no localedef, no locale sources or charmap: Debian's locales package)."""
    name = "en_US.ISO-8859-1"
    if shutil.which("localedef") is None or shutil.which("locale") is None:
        raise Skipped("localedef and locale are needed to make an ISO-8859-1 locale")
    made = subprocess.run(["localedef", "-f", "ISO-8859-1", "-i", "en_US",
                           os.path.join(folder, name)], capture_output=True, text=True)
    # localedef's status 1 means warnings only; the locale counts as made if the C library
    # then takes it and names its codeset.
    shown = subprocess.run(["locale", "charmap"], capture_output=True, text=True,
                           env=dict(os.environ, LOCPATH=folder, LC_ALL=name))
    if shown.stdout.strip() != "ISO-8859-1":
        raise Skipped("cannot make an ISO-8859-1 locale (apt-get install locales): "
                      + (made.stderr.strip() or shown.stderr.strip()))
    return name


@case
def frame_drawn_in_a_locale_that_is_not_utf8(args):
    """An ISO-8859-1 locale has no box or shade characters: the tuner draws in C.UTF-8, as in
    a locale that is not set at all."""
    with tempfile.TemporaryDirectory(prefix="quorv-locale-") as folder:
        name = latin1_locale(folder)
        env = {"LOCPATH": folder, "LANG": name, "LC_ALL": None, "LC_CTYPE": None}
        with start(args, "latin1", env=env) as pane:
            pane.wait_for(shows_splash, "the splash screen")
            expect = Expect()
            cells = pane.cells()
            expect.text(cells, 17, 5, "╔═", BORDER, "box glyphs in an ISO-8859-1 locale")
            expect.text(cells, 62, 6, "░░", SHADOW, "shade glyphs in an ISO-8859-1 locale")
            expect.done(pane)
            pane.send("x")
            pane.wait_for(shows_menu, "the main menu")
            exit_with_zero(pane, expect)
            expect.done(pane)


@case
def mouse_reports_and_terminal_replies_are_no_keys(args):
    """A terminal left with mouse tracking on, and replies to queries another program sent: at
    the main menu none of their bytes is a key. Typed, the X10 click at column 16, row 23
    would be " ", "0" and "7" (the "0" ends the program), and the replies hold "1" and "0"."""
    with start(args, "mouse", options=["--input", "none"]) as pane:
        open_main_menu(pane)
        reports = [
            b"\x1b[M 07",                           # X10 press: button, 32 + column, 32 + row
            b"\x1b[M#07",                           # X10 release
            b"\x1b[<0;16;23M\x1b[<0;16;23m",        # SGR press and release
            b"\x1b[32;16;23M",                      # urxvt
            b"\x1b]11;rgb:0000/0000/0000\x1b\\",    # OSC 11 colour reply, ended by ST
            b"\x1b]10;rgb:ffff/ffff/ffff\x07",      # OSC ended by BEL
            b"\x1bP1$r0m\x1b\\",                    # DCS reply
            b"\x1b_Gi=1;OK\x1b\\",                  # APC reply
        ]
        for report in reports:
            pane.send_bytes(report)
        time.sleep(0.3)
        expect = Expect()
        expect.equal(pane.exit_status(), None, "still running")
        check_menu(expect, pane)
        expect.done(pane)
        open_configuration_menu(pane)  # the first key after them is read as typed
        pane.send("0")
        pane.wait_for(shows_menu, "the main menu")
        exit_with_zero(pane, expect)
        expect.done(pane)


def stopped_child(pane, shell_pid, what):
    """The one child of `shell_pid` once it is stopped."""
    found = []

    def stopped(_):
        found[:] = [pid for pid in pane.children(shell_pid) if process_state(pid) == "T"]
        return bool(found)

    pane.wait_for(stopped, what)
    return found[0]


@case
def termination_signal_ends_a_tuner_in_the_background(args):
    """A tuner in the background stops on the terminal (SIGTTOU) like any full-screen program;
    a termination signal (which a shell's kill follows with SIGCONT) ends it with 128 + n,
    whether it was started in the background, sent there with bg after a stop, or started by
    timeout (which runs its command in a process group of its own)."""
    binary = shlex.quote(args.binary)
    env = {"PS1": "$ ", "HISTFILE": "/dev/null"}

    def type_line(pane, line):
        pane.send("-l", line)
        pane.send("Enter")

    def killed_with_143(pane, tuner, what):
        # The shell follows its kill with SIGCONT only for a job it knows is stopped; a kill
        # typed before it has taken the stop would leave the signal pending on a stopped tuner.
        type_line(pane, 'until [ -n "$(jobs -s)" ]; do sleep 0.05; done; echo "SEEN""-STOPPED"')
        pane.wait_for(shows_text("SEEN-STOPPED"), f"{what}: the shell sees the job stopped")
        type_line(pane, "kill %%")
        pane.wait_for(lambda _: not os.path.exists(f"/proc/{tuner}"), f"{what}: the tuner gone")
        type_line(pane, "")  # the shell reports the job's end before its next prompt
        pane.wait_for(shows_text("Exit 143"), f"{what}: the tuner's status")
        type_line(pane, "clear")
        pane.wait_for(lambda p: "Exit 143" not in p.screen_text(), "a clear screen")

    with Pane("background", ["bash", "--norc", "--noprofile", "-i"], env=env,
              tmux=args.tmux) as pane:
        pane.wait_for(shows_text("$"), "the shell's prompt")
        shell = pane.program_pid()

        type_line(pane, f"{binary} --input tone:82.41 &")
        tuner = stopped_child(pane, shell, "the tuner stopped in the background")
        killed_with_143(pane, tuner, "started in the background")

        type_line(pane, f"{binary} --input tone:82.41")
        pane.wait_for(shows_splash, "the tuner in the foreground")
        tuner = pane.children(shell)[0]
        os.kill(tuner, signal.SIGTSTP)
        pane.wait_for(lambda p: p.display("#{alternate_on}") == "0", "the terminal given back")
        type_line(pane, "bg")
        pane.wait_for(shows_text("--input tone:82.41 &"), "the job continued in the background")
        stopped_child(pane, shell, "the tuner stopped again in the background")
        killed_with_143(pane, tuner, "sent to the background")

        type_line(pane, f"timeout -s TERM 2 {binary} --input tone:82.41; echo TIMED=$?")
        pane.wait_for(shows_text("TIMED=124"), "timeout's command ended by its SIGTERM")

        expect = Expect()
        expect.equal(pane.display("#{alternate_on}"), "0", "the shell's own screen")
        # The marker is quoted apart on the command line, so only the answer shows it whole.
        type_line(pane, "stty -a | tr ' ' '\\n' | grep -x icanon; echo MODES-\"SHOWN\"")
        pane.wait_for(shows_text("MODES-SHOWN"), "the shell answers")
        expect.equal(shows_text("icanon MODES-SHOWN")(pane), True,
                     "the terminal's modes are the shell's")
        expect.done(pane)


@case
def size_comes_from_the_terminal_not_the_environment(args):
    """LINES and COLUMNS left over from another terminal say nothing of this one."""
    expect = Expect()
    with start(args, "stale-small", 80, 25, env={"LINES": "10", "COLUMNS": "20"}) as pane:
        pane.wait_for(shows_splash, "the splash screen on an 80x25 pane")
        check_splash(expect, pane)
        expect.done(pane)
        pane.resize(79, 25)
        pane.wait_for(shows_text("this one is 79x25."), "the notice after a resize")
        pane.resize(80, 25)
        pane.wait_for(shows_splash, "the splash screen again")
        pane.send("x")
        pane.wait_for(shows_menu, "the main menu")
        exit_with_zero(pane, expect)
        expect.done(pane)
    with start(args, "stale-large", 79, 24, env={"LINES": "25", "COLUMNS": "80"}) as pane:
        pane.wait_for(
            shows_text("Quorvantelbrix needs a terminal of at least 80x25; this one is 79x24."),
            "the size notice on a 79x24 pane")
        pane.resize(80, 25)
        pane.wait_for(shows_splash, "the splash screen once it is big enough")
        check_splash(expect, pane)
        expect.done(pane)


@case
def quit_character_ends_the_tuner_at_once(args):
    """Ctrl-\\ (the terminal's quit character, a byte in raw mode) ends the tuner even during a
    capture, when no key is read, as SIGQUIT does: status 131, the terminal restored."""
    with start(args, "quit", options=["--input", "tone:82.41"]) as pane:
        open_main_menu(pane)
        pane.send("1")
        pane.wait_for(shows_text("Sampling in progress"), "the capture")
        pane.send("C-\\")
        expect = Expect()
        expect.equal(pane.wait_for_exit(), 128 + signal.SIGQUIT, "exit status")
        expect.equal(pane.text()[0], "EXIT=131", "nothing left but the status")
        check_restored(expect, pane, 1)
        expect.done(pane)
    # A terminal whose quit character is another: that one quits, Ctrl-\ is a key.
    command = f"stty quit '^Q' && exec {shlex.quote(args.binary)} --input none"
    with Pane("quit-q", ["sh", "-c", command], tmux=args.tmux) as pane:
        open_main_menu(pane)
        pane.send("C-\\")
        time.sleep(0.3)
        expect = Expect()
        expect.equal(pane.exit_status(), None, "Ctrl-\\ is a key there")
        pane.send("C-q")
        expect.equal(pane.wait_for_exit(), 128 + signal.SIGQUIT, "exit status after Ctrl-Q")
        check_restored(expect, pane, 1)
        expect.done(pane)


@case
def messages_quote_what_they_echo(args):
    """Arguments and TERM in error messages: control bytes written as escapes, long values cut,
    so a message can neither drive the terminal nor flood it."""
    cases = [
        (["--input", "\x1b[31mred"], "cannot read audio file '\\e[31mred'"),
        (["--card-port", "2\x07\x1b]0;title\x07"], "card port '2\\x07\\e]0;title\\x07'"),
        (["--" + "x" * 131000], "unknown option '--" + "x" * 98 + "...'"),
        (["--input", "tone:" + "9" * 5000], "tone frequency '" + "9" * 100 + "...'"),
        (["--headless", "--input", "none", "--keys", "<\x1b[2J>"], "unknown key <\\e[2J>"),
    ]
    expect = Expect()
    for options, says in cases:
        result = subprocess.run([args.binary, *options], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=10)
        what = repr(options)[:60]
        expect.equal(result.returncode, 2, f"{what}: exit status")
        first = result.stderr.decode(errors="replace").splitlines()[:1]
        expect.equal(bool(first) and says in first[0], True, f"{what}: says {says!r} ({first})")
        expect.equal(any(b < 0x20 and b != 0x0A for b in result.stderr), False,
                     f"{what}: no control byte on stderr")
        expect.equal(len(result.stderr) < 400, True, f"{what}: {len(result.stderr)} bytes")
    term = "\x1b]0;owned\x07" + "x" * 5000
    with start(args, "longterm", env={"TERM": term}) as pane:
        expect.equal(pane.wait_for_exit(), 2, "a long TERM: exit status")
        rows = [row for row in pane.text() if row.strip()]
        message = "cannot drive a terminal of type '\\e]0;owned\\x07" + "x" * 86 + "...'"
        expect.equal(bool(rows) and message in "".join(rows[:-1]), True,
                     f"a long TERM: says why in short ({rows})")
    expect.done()


# Keys typed into the probe and what the console's key read returns for them: the character,
# or 00 and the scan code of an extended key.
PROBE_KEYS = [
    ("a", "61", "a letter"),
    ("7", "37", "a digit"),
    ("Enter", "0D", "Enter"),
    ("BSpace", "08", "Backspace"),
    ("Tab", "09", "Tab"),
    ("Escape", "1B", "a lone Esc"),
    ("C-c", "03", "Ctrl-C while Ctrl-Break checking is off"),
    ("Up", "00 48", "Up"),
    ("Down", "00 50", "Down"),
    ("Left", "00 4B", "Left"),
    ("Right", "00 4D", "Right"),
    ("Home", "00 47", "Home"),
    ("End", "00 4F", "End"),
    ("PPage", "00 49", "PgUp"),
    ("NPage", "00 51", "PgDn"),
    ("IC", "00 52", "Ins"),
    ("DC", "00 53", "Del"),
    ("F1", "00 3B", "F1"),
    ("F4", "00 3E", "F4"),
    ("F5", "00 3F", "F5"),
    ("F10", "00 44", "F10"),
    ("C-Up", "00 48", "Ctrl+Up as Up"),
    ("M-b", "00 30", "Alt+B"),
    ("M-x", "00 2D", "Alt+X"),
    ("M-1", "00 78", "Alt+1"),
    ("7", "37", "a plain key after all that"),
]

PROBE_KEY_ROW = 2
CONTROL_GLYPHS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def start_probe(args, name):
    pane = Pane(name, [args.probe], tmux=args.tmux)
    pane.wait_for(lambda p: p.text()[0].startswith("Front end probe"), "the probe")
    return pane


def probe_shows(number, returned):
    line = f"key {number}: {returned}"
    return lambda pane: pane.text()[PROBE_KEY_ROW - 1].rstrip() == line


@case
def probe_every_key_group(args):
    with start_probe(args, "probekeys") as pane:
        for number, (key, returned, what) in enumerate(PROBE_KEYS, start=1):
            pane.send(key)
            pane.wait_for(probe_shows(number, returned), f"{what} ({key}) read as {returned}")


@case
def probe_cursor_and_attributes(args):
    with start_probe(args, "probecursor") as pane:
        expect = Expect()
        cells = pane.cells()
        expect.text(cells, 1, 4, CONTROL_GLYPHS, 0x07, "control codes drawn as glyphs")
        expect.text(cells, 1, 5, "B", 0x9F, "blinking white on blue")
        expect.equal(cells[4][0].blink, True, "blink bit shown as blink")
        expect.equal(pane.display("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 7 1",
                     "cursor visible after 'key 0: ' (0-based column 7, row 1)")
        expect.done(pane)

        pane.send("h")
        pane.wait_for(probe_shows(1, "68"), "h read")
        expect.equal(pane.display("#{cursor_flag}"), "0", "cursor shape 2000h hides it")
        pane.send("s")
        pane.wait_for(probe_shows(2, "73"), "s read")
        expect.equal(pane.display("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 9 1",
                     "cursor shown again, after 'key 2: 73'")
        expect.done(pane)

        pane.send("q")
        expect.equal(pane.wait_for_exit(), 0, "exit status")
        expect.equal(pane.text()[:2], ["probe done", "EXIT=0"], "the final screen left behind")
        check_restored(expect, pane, 2)
        expect.done(pane)


@case
def unusual_terminal_types(args):
    refused = [
        ("no-such-terminal", "cannot drive a terminal of type 'no-such-terminal'", "unknown"),
        (None, "TERM is not set", "no TERM at all"),
        ("dumb", "terminal type 'dumb' cannot place the cursor", "no cursor addressing"),
    ]
    expect = Expect()
    for number, (term, message, what) in enumerate(refused):
        with start(args, f"refused{number}", env={"TERM": term}) as pane:
            expect.equal(pane.wait_for_exit(), 2, f"{what}: exit status")
            rows = [row for row in pane.text() if row.strip()]
            expect.equal(rows[:1] and message in rows[0], True, f"{what}: says why ({rows[:2]})")
            expect.equal(rows[1:2], ["EXIT=2"], f"{what}: one line, terminal modes intact")
    expect.done()

    # vt100 has neither colours nor an alternate screen: the pictures show in plain video and
    # must not stay behind in the terminal once the program ends.
    with start(args, "vt100", env={"TERM": "vt100"}) as pane:
        pane.wait_for(shows_splash, "the splash screen in monochrome")
        pane.send("x")
        pane.wait_for(shows_menu, "the main menu")
        exit_with_zero(pane, expect)
        rows = [row for row in pane.text() if row.strip()]
        expect.equal(rows, [FAREWELL, "EXIT=0"], "only the farewell stays behind")
        expect.equal(pane.display("#{cursor_flag}"), "1", "cursor visible again")
        expect.done(pane)


@case
def standard_input_not_a_terminal(args):
    result = subprocess.run([args.binary], stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=10)
    expect = Expect()
    expect.equal(result.returncode, 2, "exit status")
    expect.equal(result.stdout, b"", "nothing drawn")
    lines = result.stderr.decode().splitlines()
    expect.equal(len(lines), 1, f"one line on stderr ({lines})")
    expect.equal(bool(lines) and "not a terminal" in lines[0], True, f"says why ({lines})")
    expect.done()


def main():
    return run_main(__doc__, CASES, {"--binary": "the quorvantelbrix executable",
                                     "--probe": "the front end probe executable"}, tmux=True)


if __name__ == "__main__":
    sys.exit(main())
