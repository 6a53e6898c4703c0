"""Plays a session of the headless table (headless_sessions.SESSIONS) in the terminal front end:
the real binary in tmux, each key typed once the terminal has shown the screens headless printed
up to that key wait, every printed screen waited for in order. The terminal then holds the row to
what it expects, as the headless run does, and a row that ends by the program's own exit leaves
the farewell and status 0 in the terminal. What only a terminal shows (colours, cursor) is the
caller's, through a check run on each screen as the terminal shows it.
"""

from headless_output import Screen, run_headless
from headless_sessions import FAREWELL, check_expected, tmux_key
from tmux_pane import Pane


def play_in_terminal(args, name, session, checks, on_screen=None):
    """Plays `session` in a pane named `name`; every mismatch goes into `checks` (an Expect),
    whose failures the caller reports. `on_screen(pane, screen)` runs once the terminal shows
    each screen headless printed."""
    options = session.headless_options()
    screens = run_headless(args.binary, options, session.key_text()).screens
    # Where the k-th key is typed: once the terminal has shown every screen a run given the
    # first k keys printed, the last of them the key wait's (alike screens can come at two key
    # waits, so the count tells them apart).
    waits = []
    for k in range(len(session.keys)):
        printed = run_headless(args.binary, options, "".join(session.keys[:k])).screens
        if printed != screens[:len(printed)]:
            raise AssertionError(f"a run given the first {k} keys printed other screens")
        waits.append(len(printed))
    farewell = screens.pop() if session.farewell else None
    shown_screens = []
    with Pane(f"session-{name}", [args.binary, *session.options], tmux=args.tmux) as pane:

        def wait_for_next():
            screen = screens[len(shown_screens)]
            pane.wait_for(lambda p: p.text() == screen.lines,
                          f"the screen headless printed at {screen.time_s} s:\n"
                          + "\n".join(screen.lines))
            shown_screens.append(screen)
            if on_screen:
                on_screen(pane, screen)

        for token, count in zip(session.keys, waits):
            while len(shown_screens) < count:
                wait_for_next()
            pane.send(tmux_key(token))
        while len(shown_screens) < len(screens):
            wait_for_next()
        if farewell:
            checks.equal(pane.wait_for_exit(), 0, "exit status")
            left = pane.text()
            checks.equal(left[:2], [FAREWELL, "EXIT=0"], "left in the terminal")
            # What the normal screen keeps stands for the farewell screen headless printed.
            shown_screens.append(Screen(farewell.time_s, left))
        check_expected(checks, shown_screens, session, "the terminal")
