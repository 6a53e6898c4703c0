"""End-to-end tests of `quorvantelbrix --headless`, the real binary with no terminal.

Whole sessions from recorded plucks are read back from the screens the run prints; the same
sessions typed into the terminal front end in tmux must show those very screens. Then how a
run ends, its keys, its bytes, and its usage errors. Run one case by name; --list prints the
names.
"""

import subprocess
import sys

from headless_output import ROWS, run_headless
from headless_sessions import FAREWELL, PROMPT_E6, SESSIONS, check_expected, data
from terminal_session import play_in_terminal
from tmux_pane import Pane
from e2e_cases import Checks as SharedChecks, main as run_main, registry

CASES, case = registry()
USAGE_STATUS = 2


class Checks(SharedChecks):
    """The shared checks, failing with the last screen the run printed."""

    def done(self, shown=None):
        if self.failures:
            super().done("\nLast screen:\n" + "\n".join(shown.lines) if shown else "")


def farewell_lines():
    return [FAREWELL] + [""] * (ROWS - 1)


def check_session(checks, run, session, what):
    checks.equal(run.status, 0, f"{what}: exit status")
    checks.equal(run.stderr, session.stderr, f"{what}: standard error")
    if session.times is not None:
        checks.equal([s.time_s for s in run.screens], session.times, f"{what}: screen times")
    check_expected(checks, run.screens, session, what)
    ends_in_farewell = bool(run.screens) and run.screens[-1].lines == farewell_lines()
    checks.equal(ends_in_farewell, session.farewell, f"{what}: ends with the farewell screen")


def session_case(name):
    def run(args):
        session = SESSIONS[name]
        result = run_headless(args.binary, session.headless_options(), session.key_text())
        checks = Checks()
        check_session(checks, result, session, name)
        checks.done(result.screens[-1] if result.screens else None)

    return run


def terminal_case(name):
    """The session in the terminal front end, which must show every screen headless printed."""

    def run(args):
        checks = Checks()
        play_in_terminal(args, name, SESSIONS[name], checks)
        checks.done()

    return run


# A row the terminal tests play under a name of their own is theirs to play in a terminal.
for _name, _session in SESSIONS.items():
    CASES[f"session_{_name}"] = session_case(_name)
    if _session.terminal_case is None:
        CASES[f"terminal_shows_{_name}"] = terminal_case(_name)


@case
def keys_wait_for_the_program(args):
    # Had the "0" been typed while the session listened, it would have ended the wait for the
    # pluck: no verdict, and the menu would have waited for a key that never comes.
    run = run_headless(args.binary, ["--input", data("pluck_e6.wav")], "x10")
    checks = Checks()
    checks.equal(run.status, 0, "exit status")
    checks.equal([s.time_s for s in run.screens],
                 ["0.002", "0.004", "0.006", "2.806", "4.808", "4.808"], "screen times")
    checks.true(run.screens[3].shows("Your tuning is perfect !"), "the verdict came")
    checks.true(run.screens[4].shows("Main Menu"), "then the menu")
    checks.equal(run.screens[-1].lines, farewell_lines(), "the farewell after the menu")
    checks.done(run.screens[-1])


@case
def how_a_run_ends(args):
    # Each: what ends the run, the machine time it ends at, and what the last screen shows.
    cases = [
        ("the keys run out at a key wait", ["--input", "none"], "x", "", "0.004",
         (36, 5, "Main Menu")),
        ("the program's own exit", ["--input", "none"], "x0", "", "0.004", (1, 1, FAREWELL)),
        ("the limit while the session listens, noise level 99",
         ["--input", "tone:82.41", "--max-seconds", "3"], "x7299<Esc>01",
         "quorvantelbrix: still listening for a pluck at the 3 s limit\n", "3.000",
         (6, 10, PROMPT_E6)),
        # The prompt asks for a pluck, but the session listens only after a half-second pause.
        ("the limit in the pause before the session listens",
         ["--input", "tone:82.41", "--max-seconds", "0.4"], "x1", "", "0.400",
         (6, 10, PROMPT_E6)),
        ("the limit during a capture", ["--input", data("pluck_e6.wav"), "--max-seconds", "1.5"],
         "x1", "", "1.500", (31, 12, "Sampling in progress")),
        ("the limit in the 2 s of a verdict",
         ["--input", data("pluck_e6_sharp.wav"), "--max-seconds", "4"], "x1", "", "4.000",
         (28, 12, "Please loosen your string !")),
    ]
    checks = Checks()
    for what, options, keys, stderr, end_s, (column, row, text) in cases:
        full = run_headless(args.binary, options, keys)
        checks.equal((full.status, full.stderr), (0, stderr), f"{what}: exit status and stderr")
        last = full.screens[-1]
        checks.equal(last.text_at(column, row, len(text)), text, f"{what}: the last screen")
        # The final screen, stamped with the time the run ended.
        only = run_headless(args.binary, options, keys, mode="--headless=last")
        checks.equal((only.status, only.stderr), (full.status, full.stderr),
                     f"{what}: --headless=last ends alike")
        checks.equal([(s.time_s, s.lines) for s in only.screens], [(end_s, last.lines)],
                     f"{what}: --headless=last prints the final screen only")
    checks.done()


@case
def same_bytes_every_run_and_from_standard_input(args):
    session = SESSIONS["configuration"]
    options = session.headless_options()
    first = run_headless(args.binary, options, session.key_text())
    checks = Checks()
    checks.equal(run_headless(args.binary, options, session.key_text()).stdout, first.stdout,
                 "a second run")
    piped = [
        (session.key_text().encode() + b"\n", "the keys on standard input"),
        (b"x1q\r\n7123\n0" + "".join(session.keys[8:]).encode(), "the keys over several lines"),
    ]
    for stdin, what in piped:
        run = run_headless(args.binary, options, stdin=stdin)
        checks.equal((run.status, run.stderr), (0, ""), f"{what}: status and stderr")
        checks.equal(run.stdout, first.stdout, what)
    checks.done()


@case
def keys_named_in_brackets(args):
    # At the splash any key will do; at the main menu only the digits do anything, and Alt+B
    # comes as 0, 30h, whose second half reads as "0".
    keys = "<Esc><F1><F10><Up><Down><Left><Right><Home><End><PgUp><PgDn><Ins><Del><Enter>" \
           "<Tab><BS><backspace><ESC><lt><Alt-x><Alt-7><Ctrl-Break><Alt-b>"
    run = run_headless(args.binary, ["--input", "none"], keys)
    checks = Checks()
    checks.equal(run.status, 0, "exit status")
    shown = [s.lines for s in run.screens]
    checks.equal(len(shown), 3, "the splash, the menu once (unchanged by the keys), the farewell")
    checks.true(run.screens[0].shows("Quorvantelbrix V1.0"), "the splash first")
    checks.true(run.screens[1].shows("Main Menu"), "Esc left the splash")
    checks.equal(shown[-1], farewell_lines(), "Alt+B ended the program")
    checks.done(run.screens[-1])


@case
def a_terminal_on_standard_input_types_nothing(args):
    # Read to its end, a person's terminal would hold the run for ever.
    with Pane("headless-tty", [args.binary, "--headless=last", "--input", "none"], height=30,
              tmux=args.tmux) as pane:
        checks = Checks()
        checks.equal(pane.wait_for_exit(), 0, "exit status")
        rows = pane.text()
        checks.equal(rows[0], "--- 0.002 s", "the splash's key wait ended the run")
        checks.true("Quorvantelbrix V1.0" in rows[6], f"the splash ({rows[6]!r})")
        checks.equal(rows[26], "EXIT=0", "nothing more printed")
        checks.done()


@case
def usage_errors(args):
    none = ["--input", "none"]
    live = "--headless needs --input FILE, tone:HZ or none"
    cases = [
        (["--headless"], live),
        (["--headless", "--input", "default"], live),
        (["--headless", "--input", "device:Monitor"], live),
        (["--headless=all", *none], "--headless takes no value but 'last'"),
        (["--keys", "x", *none], "--keys needs --headless"),
        (["--max-seconds", "5", *none], "--max-seconds needs --headless"),
        (["--headless", *none, "--max-seconds", "0"], "--max-seconds '0'"),
        (["--headless", *none, "--max-seconds", "-1"], "--max-seconds '-1'"),
        (["--headless", *none, "--max-seconds", "abc"], "--max-seconds 'abc'"),
        (["--headless", *none, "--max-seconds", "86401"], "--max-seconds '86401'"),
        (["--headless", *none, "--max-seconds", "nan"], "--max-seconds 'nan'"),
        (["--headless", *none, "--max-seconds"], "needs a value"),
        (["--headless", *none, "--keys", "x<Foo>"], "--keys: unknown key <Foo>"),
        (["--headless", *none, "--keys", "<F11>"], "--keys: unknown key <F11>"),
        (["--headless", *none, "--keys", "<Alt-!>"], "--keys: unknown key <Alt-!>"),
        (["--headless", *none, "--keys", "x<1"], "--keys: '<' at position 2 opens no key name"),
        (["--headless", *none, "--keys", "x\x1b"], "--keys: byte 1Bh at position 2 is no key"),
        (["--headless", "--input", "/nonexistent/pluck.wav"], "cannot read audio file"),
    ]
    checks = Checks()
    for argv, says in cases:
        result = subprocess.run([args.binary, *argv], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=10)
        what = " ".join(argv)
        checks.equal(result.returncode, USAGE_STATUS, f"{what}: exit status")
        checks.equal(result.stdout, b"", f"{what}: nothing on stdout")
        first = result.stderr.decode().splitlines()[:1]
        checks.true(bool(first) and says in first[0], f"{what}: says {says!r} ({first})")
    piped = run_headless(args.binary, ["--input", "none"], stdin=b"x\x01")
    checks.equal(piped.status, USAGE_STATUS, "a control byte on standard input: exit status")
    checks.true(piped.stderr.startswith("quorvantelbrix: standard input: byte 01h at position 2"),
                f"a control byte on standard input: says why ({piped.stderr!r})")
    help_text = subprocess.run([args.binary, "--help"], capture_output=True, timeout=10)
    for named in ["--headless[=MODE]", "MODE last", "cells", "--keys KEYS", "--max-seconds S", "<Esc>", "<BS>",
                  "<Enter>", "<Tab>", "<F1>..<F10>", "<Up>", "<Down>", "<Left>", "<Right>",
                  "<Home>", "<End>", "<PgUp>", "<PgDn>", "<Ins>", "<Del>", "<Alt-X>",
                  "<Ctrl-Break>", "<lt>"]:
        checks.true(named in help_text.stdout.decode(), f"--help names {named}")
    checks.done()


def main():
    return run_main(__doc__, CASES, {"--binary": "the quorvantelbrix executable"},
                    tmux=lambda name: name.startswith("terminal_"))


if __name__ == "__main__":
    sys.exit(main())
