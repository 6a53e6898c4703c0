"""End-to-end tests of `quorvantelbrix --lines`, the real binary with its keys from a real
terminal (tmux) and what the screen says written as lines, to a file or to the terminal.

Sessions on a tone, a recording and a live sound server are read back line by line and must
be what `--headless=lines` writes for the same keys; the bell's bytes are read from what the
pane's terminal received; every way out leaves the terminal's modes as they were. Then the
line form of the headless run on the recorded plucks. Run one case by name; --list prints the
names.
"""

import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from headless_sessions import FAREWELL, data
from pulse_server import PulseServer
from tmux_pane import Pane
from tune_sources import audio_file, pluck, server_device, tone
from e2e_cases import Checks as SharedChecks, main as run_main, registry

CASES, case = registry()
USAGE_STATUS = 2
WAIT_S = 15.0
POLL_S = 0.05
# Long enough for the second ring of an answer (250 ms after the first) and then some.
BELL_SETTLE_S = 1.0

SPLASH = [
    "Quorvantelbrix V1.0",
    "(c) 2026 Quorvantelbrix developers team",
    "Pluck, listen, tune !",
    "Guitar tuning program for Sound Blaster",
    "cards which samples your guitar string",
    "and tells You if You have to tighten or",
    "loosen it to have a perfect tuning.",
]
MENU = [
    "Main Menu",
    "Select one of the folowing operations :",
    "1. Tune your E6 string",
    "2. Tune your A5 string",
    "3. Tune your D4 string",
    "4. Tune your G3 string",
    "5. Tune your H2 string",
    "6. Tune your E1 string",
    "7. Configuration menu",
    "0. Exit the program",
]
TITLE_E6 = "Quorvantelbrix V1.0 Currently tuning your E6 string"
PROMPT_E6 = "Please pluck your E6 string or press a key to exit to the Main Menu"
SAMPLING = "Sampling in progress"
PERFECT = "Your tuning is perfect ! ( 82.4hz )"
LOOSEN = "Please loosen your string ! (- 0.5hz)"
TIGHTEN = "Please tighten your string ! (+ 0.5hz)"
MISSED = "You missed the string, or the string tuned too badly"
PERFECT_SESSION = SPLASH + MENU + [TITLE_E6, PROMPT_E6, SAMPLING, PERFECT] + MENU + [FAREWELL]


class Checks(SharedChecks):
    """The shared checks, a mismatch of lines shown one above the other."""

    def equal(self, got, expected, what):
        if got != expected:
            self.failures.append(f"{what}:\n  got      {got!r}\n  expected {expected!r}")


class LinesRun:
    """The tuner with --lines in a tmux pane of its own; standard output to a file unless
    `to_terminal`. A shell around it keeps the terminal's modes before and after it, and
    everything the pane's terminal receives is recorded (for the bell)."""

    def __init__(self, args, name, options, to_terminal=False, env=None, width=80, height=25,
                 pipe_to=None):
        self.folder = tempfile.mkdtemp(prefix=f"lines-{name}-")
        self.out = os.path.join(self.folder, "lines.txt")
        self.received = os.path.join(self.folder, "received.bin")
        before = os.path.join(self.folder, "before")
        self.after = os.path.join(self.folder, "after")
        self.modes_before = before
        tuner = " ".join(shlex.quote(a) for a in [args.binary, "--lines", *options])
        if pipe_to:
            tuner += f" | {pipe_to} > {shlex.quote(self.out)}"
        elif not to_terminal:
            tuner += f" > {shlex.quote(self.out)}"
        # The pane's recording starts before the tuner does: the shell waits for a go.
        go = os.path.join(self.folder, "go")
        script = (f"while [ ! -e {go} ]; do sleep 0.02; done; stty -g > {before}; {tuner}; "
                  f"status=$?; stty -g > {self.after}; exit $status")
        self.pane = Pane(f"lines-{name}", ["sh", "-c", script], width, height, env=env,
                         tmux=args.tmux)
        self.pane._run("pipe-pane", "-o", f"cat > {shlex.quote(self.received)}")
        open(go, "w").close()

    def close(self):
        self.pane.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def lines(self):
        """What the tuner wrote to its file, as lines."""
        try:
            with open(self.out, "rb") as out:
                text = out.read().decode("utf-8")
        except FileNotFoundError:
            return []
        return text.split("\n")[:-1] if text.endswith("\n") else text.split("\n")

    def raw(self):
        with open(self.out, "rb") as out:
            return out.read()

    def wait_for_lines(self, count, what, lines=None):
        lines = lines or self.lines
        deadline = time.monotonic() + WAIT_S
        while len(lines()) < count:
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; so far:\n"
                                     + "\n".join(lines()))
            time.sleep(POLL_S)

    def wait_for_line(self, line, what, lines=None):
        lines = lines or self.lines
        deadline = time.monotonic() + WAIT_S
        while line not in lines():
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; so far:\n"
                                     + "\n".join(lines()))
            time.sleep(POLL_S)

    def pid(self):
        """The tuner: the child of the pane's shell that is not a sleep."""
        shell = self.pane.program_pid()
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            for entry in os.listdir("/proc"):
                if not entry.isdigit():
                    continue
                try:
                    with open(f"/proc/{entry}/stat") as stat:
                        name, rest = stat.read().split(" (", 1)[1].rsplit(")", 1)
                except (OSError, IndexError, ValueError):
                    continue
                if rest.split()[1] == str(shell) and name == "quorvantelbrix":
                    return int(entry)
            time.sleep(POLL_S)
        raise AssertionError("the tuner never started")

    def received_bytes(self):
        with open(self.received, "rb") as received:
            return received.read()

    def check_restored(self, checks, status, what):
        checks.equal(self.pane.wait_for_exit(), status, f"{what}: exit status")
        with open(self.modes_before) as before, open(self.after) as after:
            checks.equal(after.read(), before.read(), f"{what}: the terminal's modes put back")


HOST_STATUS = "card input: "


def headless_lines(args, options, keys):
    result = subprocess.run([args.binary, "--headless=lines", *options, "--keys", keys],
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    return result.stdout.decode().split("\n")[:-1]


def type_keys(run, keys_and_counts):
    """Each key once the file holds `count` lines: the tuner waits for it by then."""
    for key, count in keys_and_counts:
        run.wait_for_lines(count, f"{count} lines before {key!r}")
        run.pane.send(key)


def tuned_to_perfect(args, name, source):
    """String 1 from `source` (a tune_sources.Source) tuned to perfect, and 0 at the menu: the
    session's lines, and the device the card hears as a line of its own, once, when it opens.
    A source --headless can run writes the very same lines there."""
    with LinesRun(args, name, source.options, env=source.env) as run:
        type_keys(run, [("x", len(SPLASH)), ("1", len(SPLASH + MENU))])
        run.wait_for_line(PROMPT_E6, "the prompt")
        pluck(source, lambda _seconds: run.wait_for_line(PERFECT, "the verdict"))
        run.wait_for_lines(len(PERFECT_SESSION) - 1, "the menu after the verdict")
        run.pane.send("0")
        checks = Checks()
        run.check_restored(checks, 0, source.what)
        status = [line for line in run.lines() if line.startswith(HOST_STATUS)]
        heard = [HOST_STATUS + source.heard_as] if source.heard_as else []
        checks.equal(status, heard, "the host's status lines")
        checks.equal([line for line in run.lines() if not line.startswith(HOST_STATUS)],
                     PERFECT_SESSION, "the lines")
        if source.plays_itself():
            checks.equal(headless_lines(args, source.options, "x10"), PERFECT_SESSION,
                         "what --headless=lines writes for the same keys")
        checks.true(b"\x1b" not in run.raw(), "no escape sequence written")
        checks.done()


@case
def tone_tuned_to_perfect(args):
    tuned_to_perfect(args, "tone", tone(82.41))


@case
def recording_tuned_to_perfect(args):
    tuned_to_perfect(args, "pluck", audio_file(data("pluck_e6.wav")))


@case
def default_capture_device_tuned_to_perfect(args):
    with PulseServer() as server:
        tuned_to_perfect(args, "live", server_device(
            server, heard_as="pulse: Monitor of Null Output"))


@case
def main_menu_missing_card_in_the_terminal_of_any_size(args):
    # Standard output is the terminal itself, one far too small to draw the screen in. The
    # menu, drawn again on a key without a command (9, Ctrl-C: Ctrl-Break checking is off),
    # is not written again.
    missing = ["Quorvantelbrix V1.0 Currently tuning your D4 string",
               "No Sound Blaster compatible card found at port 220.",
               "Check your basic port in configuration menu !"]
    expected = SPLASH + MENU + missing + MENU + [FAREWELL]

    with LinesRun(args, "missing", ["--input", "none"], to_terminal=True, width=120,
                  height=60) as run:

        def shown():
            rows = [row.rstrip() for row in run.pane.text()]
            return [row for row in rows if row][: len(expected)]

        run.wait_for_lines(len(SPLASH), "the splash", shown)
        run.pane.send("x")
        run.wait_for_lines(len(SPLASH + MENU), "the menu", shown)
        run.pane.send("9")
        run.pane.send("C-c")
        time.sleep(0.5)
        checks = Checks()
        checks.equal(shown(), SPLASH + MENU, "the menu once, the keys without a command")
        run.pane.send("3")
        run.wait_for_lines(len(SPLASH + MENU + missing), "the missing card", shown)
        run.pane.send("q")
        run.wait_for_lines(len(SPLASH + MENU + missing + MENU), "the menu again", shown)
        run.pane.send("0")
        run.check_restored(checks, 0, "a missing card")
        checks.equal(shown(), expected, "the lines in the terminal")
        checks.equal(headless_lines(args, ["--input", "none"], "x93q0"), expected,
                     "what --headless=lines writes for the same keys")
        checks.done()

    with LinesRun(args, "tiny", ["--input", "none"], to_terminal=False, width=20,
                  height=5) as run:
        run.wait_for_lines(len(SPLASH), "the splash in a 20x5 terminal")
        run.pane.send("x")
        run.wait_for_lines(len(SPLASH + MENU), "the menu in a 20x5 terminal")
        run.pane.send("0")
        checks = Checks()
        run.check_restored(checks, 0, "a 20x5 terminal")
        checks.equal(run.lines(), SPLASH + MENU + [FAREWELL], "the lines")
        checks.done()


@case
def configuration_menu_with_a_port_without_a_card(args):
    # The card's jumpers at 230h; 210h has no card. Each digit typed is a line.
    options = ["--input", data("pluck_e6.wav"), "--card-port", "230"]
    configuration = ["Quorvantelbrix V1.0 Configuration menu", "Available options:",
                     "1. Set basic port :220h", "2. Set noise level :10",
                     "0. Return to Main Menu"]
    entry = ["Set basic port", ": h",
             "Available choices : 210h, 220h, 230h, 240h, 250h and 260h (default 220h)"]
    after = [":2 h", ":21 h", "No Sound Blaster compatible card found !",
             *configuration[1:], *MENU, FAREWELL]
    expected = SPLASH + MENU + configuration + entry + after
    with LinesRun(args, "config", options) as run:
        start = len(SPLASH + MENU + configuration)
        type_keys(run, [("x", len(SPLASH)), ("7", len(SPLASH + MENU)), ("1", start),
                        ("2", start + 3), ("1", start + 4), ("0", start + 5),
                        ("q", start + 6), ("0", start + 10), ("0", start + 20)])
        checks = Checks()
        run.check_restored(checks, 0, "the configuration menu")
        checks.equal(run.lines(), expected, "the lines")
        checks.equal(headless_lines(args, options, "x71210q00"), expected,
                     "what --headless=lines writes for the same keys")
        checks.done()


def bell_case(recording, verdict, rings):
    """String 1 from a recording, stdout to a file: the verdict's line, and the bell rung on
    the terminal `rings` times and nothing else written there; SIGTERM ends it."""

    def run_case(args):
        with LinesRun(args, f"bell-{rings}-{recording}", ["--bell", "--input", data(recording)]) \
                as run:
            type_keys(run, [("x", len(SPLASH)), ("1", len(SPLASH + MENU))])
            run.wait_for_line(verdict, "the verdict")
            time.sleep(BELL_SETTLE_S)
            received = run.received_bytes()
            os.kill(run.pid(), signal.SIGTERM)
            checks = Checks()
            run.check_restored(checks, 128 + signal.SIGTERM, "SIGTERM after the verdict")
            checks.equal(received, b"\x07" * rings, "what the terminal received")
            checks.equal(run.lines()[len(SPLASH + MENU):len(SPLASH + MENU) + 4],
                         [TITLE_E6, PROMPT_E6, SAMPLING, verdict], "the session's lines")
            checks.done()

    return run_case


for _recording, _verdict, _rings, _name in [
        ("pluck_e6.wav", PERFECT, 1, "perfect"), ("pluck_e6_sharp.wav", LOOSEN, 2, "loosen"),
        ("pluck_e6_flat.wav", TIGHTEN, 2, "tighten"), ("pluck_40hz.wav", MISSED, 0, "missed")]:
    CASES[f"bell_on_a_verdict_{_name}"] = bell_case(_recording, _verdict, _rings)


def signal_case(signo):
    def run_case(args):
        with LinesRun(args, f"sig{signo}", ["--input", "tone:82.41"]) as run:
            run.wait_for_lines(len(SPLASH), "the splash")
            run.pane.send("x")
            run.wait_for_lines(len(SPLASH + MENU), "the menu")
            os.kill(run.pid(), signo)
            checks = Checks()
            run.check_restored(checks, 128 + signo, f"signal {signo}")
            checks.equal(run.lines(), SPLASH + MENU, "no farewell after a signal")
            checks.done()

    return run_case


for _signo, _name in [(signal.SIGTERM, "term"), (signal.SIGHUP, "hup")]:
    CASES[f"signal_{_name}_restores_the_terminal"] = signal_case(_signo)


@case
def stop_and_continue_during_a_capture(args):
    with LinesRun(args, "stop", ["--input", "tone:82.41"]) as run:
        type_keys(run, [("x", len(SPLASH)), ("1", len(SPLASH + MENU))])
        run.wait_for_line(SAMPLING, "the capture")
        pid = run.pid()
        os.kill(pid, signal.SIGTSTP)
        time.sleep(1.0)
        # Stopped, the terminal is the shell's again: echo and line editing are back.
        modes = subprocess.run(["stty", "-F", run.pane.display("#{pane_tty}"), "-g"],
                               capture_output=True, text=True).stdout
        with open(run.modes_before) as before:
            stopped_modes = before.read().strip()
        os.kill(pid, signal.SIGCONT)
        run.wait_for_line(PERFECT, "the verdict after the stop")
        run.wait_for_lines(len(PERFECT_SESSION) - 1, "the menu")
        run.pane.send("0")
        checks = Checks()
        checks.equal(modes.strip(), stopped_modes, "the terminal's modes while stopped")
        run.check_restored(checks, 0, "stopped and continued")
        checks.equal(run.lines(), PERFECT_SESSION, "the lines")
        checks.done()


@case
def reader_gone_ends_the_run(args):
    # The end of the pipe closes after three lines: the next lines end the tuner, with the
    # terminal's modes back, rather than killing it by SIGPIPE in raw mode.
    with LinesRun(args, "pipe", ["--input", "none"], pipe_to="head -n 3") as run:
        run.wait_for_lines(3, "the first lines through the pipe")
        time.sleep(0.3)
        run.pane.send("x")
        checks = Checks()
        checks.equal(run.pane.wait_for_exit(), 0, "the pipeline's status (head's)")
        with open(run.modes_before) as before, open(run.after) as after:
            checks.equal(after.read(), before.read(), "the terminal's modes put back")
        checks.equal(run.lines(), SPLASH[:3], "the lines through the pipe")
        checks.done()


@case
def usage_errors(args):
    cases = [
        (["--lines", "--input", "none"], "standard input is not a terminal"),
        (["--bell", "--input", "none"], "--bell needs --lines"),
        (["--lines", "--headless", "--input", "none"], "--lines and --headless"),
        (["--lines", "--keys", "x", "--input", "none"], "--keys needs --headless"),
        (["--headless=all", "--input", "none"], "--headless takes no value but 'last', 'lines' or 'cells'"),
    ]
    checks = Checks()
    for argv, says in cases:
        result = subprocess.run([args.binary, *argv], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=10)
        what = " ".join(argv)
        checks.equal(result.returncode, USAGE_STATUS, f"{what}: exit status")
        checks.equal(result.stdout, b"", f"{what}: nothing on stdout")
        lines = result.stderr.decode().splitlines()
        checks.true(len(lines) >= 1 and says in lines[0], f"{what}: says {says!r} ({lines})")
    help_text = subprocess.run([args.binary, "--help"], capture_output=True, timeout=10)
    for named in ["--lines", "--bell", "--headless[=MODE]", "lines writes them as --lines does"]:
        checks.true(named in help_text.stdout.decode(), f"--help names {named}")
    checks.done()


@case
def headless_lines_on_the_recorded_plucks(args):
    # One verdict line each, found by grep as a script would.
    expected = {"pluck_e6.wav": PERFECT, "pluck_e6_sharp.wav": LOOSEN,
                "pluck_e6_flat.wav": TIGHTEN, "pluck_40hz.wav": MISSED}
    checks = Checks()
    for recording, verdict in expected.items():
        result = subprocess.run(
            [args.binary, "--headless=lines", "--input", data(recording), "--keys", "x1",
             "--max-seconds", "4.5"], stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        checks.equal((result.returncode, result.stderr), (0, b""), f"{recording}: status")
        lines = result.stdout.decode().split("\n")[:-1]
        verdicts = [line for line in lines
                    if "is perfect" in line or "your string !" in line or "missed the string" in line]
        checks.equal(verdicts, [verdict], f"{recording}: the verdict lines")
        checks.equal(lines[len(SPLASH + MENU):], [TITLE_E6, PROMPT_E6, SAMPLING, verdict],
                     f"{recording}: the session's lines")
        drawn = [line for line in lines if any("\u2500" <= c <= "\u259f" for c in line)]
        checks.equal(drawn, [], f"{recording}: no frame, shade or shadow")
    checks.done()


def main():
    return run_main(__doc__, CASES, {"--binary": "the quorvantelbrix executable"}, tmux=True)


if __name__ == "__main__":
    sys.exit(main())
