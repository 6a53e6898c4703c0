"""The whole sessions both front ends play, one fixture each: the card's input, the keys (one
token of the --keys syntax per key, typed one at a time whenever the program waits for a key)
and what the headless run prints. The headless cases check the printed screens against it;
the terminal cases type the same keys into the terminal front end in tmux, which must show
those very screens and what the row expects of them. A row the terminal tests play under a
name of their own (with what only a terminal shows) names that case.
"""

import os
from dataclasses import dataclass, field

DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
FAREWELL = "Thank you for using Quorvantelbrix !"
MISSING_CARD = "No Sound Blaster compatible card found at port 220."
PROMPT_E6 = "Please pluck your E6 string  or press a key to exit to the Main Menu"


def data(name):
    return os.path.join(DATA_DIR, name)


@dataclass
class Session:
    options: list
    keys: list
    max_seconds: str = None  # the default limit when None
    # (machine time as printed, column, row, text): a screen printed then shows the text there.
    expect: list = field(default_factory=list)
    times: list = None  # every screen's time, in order, when given
    farewell: bool = False  # ends by the program's own exit ("0" at the main menu)
    stderr: str = ""  # what standard error says, in full
    terminal_case: str = None  # the terminal tests' case that plays it, if they have one


    def key_text(self):
        return "".join(self.keys)

    def headless_options(self):
        limit = ["--max-seconds", self.max_seconds] if self.max_seconds else []
        return [*self.options, *limit]


def check_expected(checks, screens, session, what):
    """Each text `session` expects, on a screen of its time among `screens`."""
    for time_s, column, row, text in session.expect:
        at_time = [s for s in screens if s.time_s == time_s]
        shown = any(s.text_at(column, row, len(text)) == text for s in at_time)
        checks.true(shown, f"{what}: no screen at {time_s} s shows {text!r} at ({column},{row})")


def verdict_session(recording, row12, row13):
    """String 1 from a recording: the prompt, the first verdict, stopped in its 2 s."""
    return Session(["--input", data(recording)], ["x", "1"], max_seconds="4.5",
                   times=["0.002", "0.004", "0.006", "2.806"],
                   expect=[("0.006", 6, 10, PROMPT_E6), ("2.806", *row12), ("2.806", *row13)])


SESSIONS = {
    # String 1 tuned and the program left at the menu, from the recorded pluck and from a tone.
    "perfect": Session(
        ["--input", data("pluck_e6.wav")], ["x", "1", "0"], farewell=True,
        times=["0.002", "0.004", "0.006", "2.806", "4.808", "4.808"],
        expect=[("0.002", 30, 6, "Quorvantelbrix V1.0"), ("0.004", 36, 5, "Main Menu"),
                ("0.006", 6, 10, PROMPT_E6), ("2.806", 28, 12, "Your tuning is perfect !"),
                ("2.806", 34, 13, "( 82.4hz )"), ("4.808", 36, 5, "Main Menu")],
        terminal_case="tune_string_from_a_recorded_pluck"),
    "perfect_from_a_tone": Session(
        ["--input", "tone:82.41"], ["x", "1", "0"], farewell=True,
        times=["0.002", "0.004", "0.006", "2.756", "4.758", "4.758"],
        expect=[("0.006", 6, 10, PROMPT_E6), ("2.756", 28, 12, "Your tuning is perfect !"),
                ("2.756", 34, 13, "( 82.4hz )"), ("4.758", 36, 5, "Main Menu")],
        terminal_case="tune_string_from_a_tone"),
    "loosen": verdict_session("pluck_e6_sharp.wav", (28, 12, "Please loosen your string !"),
                              (35, 13, "(-  0.5hz)")),
    "tighten": verdict_session("pluck_e6_flat.wav", (27, 12, "Please tighten your string !"),
                               (35, 13, "(+  0.5hz)")),
    "missed": verdict_session(
        "pluck_40hz.wav", (16, 12, "You missed the string, or the string tuned too badly"),
        (10, 13, " " * 60)),
    # The card's jumpers at 230h: the session at 220h misses it, the configuration menu moves
    # the port there and the noise level to 20 (4, Backspace, 2, Esc), and the string tunes.
    "configuration": Session(
        ["--input", data("pluck_e6.wav"), "--card-port", "230"],
        ["x", "1", "q", "7", "1", "2", "3", "0", "2", "4", "<BS>", "2", "<Esc>", "0", "1"],
        expect=[("0.006", 16, 12, MISSING_CARD), ("0.010", 28, 12, "1. Set basic port     :220h"),
                ("0.013", 28, 12, "1. Set basic port     :230h"),
                ("0.016", 28, 13, "2. Set noise level    :20"), ("0.020", 6, 10, PROMPT_E6),
                ("2.820", 28, 12, "Your tuning is perfect !"), ("4.822", 36, 5, "Main Menu")]),
    # With no card at all, the card's jumpers (230h) say nothing: the message names the 220h
    # the program looked at.
    "missing_card": Session(
        ["--input", "none", "--card-port", "230"], ["x", "3", "q", "0"], farewell=True,
        times=["0.002", "0.004", "0.006", "0.008", "0.008"],
        expect=[("0.006", 16, 12, MISSING_CARD),
                ("0.006", 18, 14, "Check your basic port in configuration menu !"),
                ("0.008", 1, 1, FAREWELL)],
        terminal_case="session_without_a_card"),
    # 210h, where no card sits: the message, acknowledged by 0, and the port back at 220h.
    "port_without_a_card": Session(
        ["--input", "tone:82.41"], ["x", "7", "1", "2", "1", "0", "0", "0", "0"], farewell=True,
        expect=[("0.006", 28, 12, "1. Set basic port     :220h"),
                ("0.006", 23, 12, "No Sound Blaster compatible card found !"),
                ("0.009", 28, 12, "1. Set basic port     :220h"), ("0.011", 36, 5, "Main Menu")],
        terminal_case="configuration_port_without_a_card"),
    # Two digits make the noise level: no Enter.
    "noise_level": Session(
        ["--input", "none"], ["x", "7", "2", "4", "2", "0", "0"], farewell=True,
        expect=[("0.006", 21, 14, "Available values are 0 - 99 (default 10)"),
                ("0.008", 28, 13, "2. Set noise level    :42"), ("0.010", 36, 5, "Main Menu")],
        terminal_case="configuration_noise_level"),
}

# tmux's names for the keys the --keys syntax writes in brackets.
TMUX_KEYS = {"<Esc>": "Escape", "<BS>": "BSpace", "<Enter>": "Enter"}


def tmux_key(token):
    return TMUX_KEYS.get(token, token)
