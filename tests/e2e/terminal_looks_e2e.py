"""End-to-end tests of what the terminal shows around the PC's screen: the host's status in the
terminal's title where no row below the 25 can hold it, the terminal's own title given back on
exit, and NO_COLOR. The real binary in tmux, as terminal_e2e.py runs it; one case by name,
--list prints the names.
"""

import os
import shlex
import shutil
import signal
import sys
import tempfile

from terminal_e2e import (Expect, check_restored, exit_with_zero, key_back_to_the_menu,
                          open_main_menu, shows_splash, shows_text, TEXT, TITLE)
from tmux_pane import Pane
from e2e_cases import main as run_main, registry

CASES, case = registry()

SHELL_TITLE = "a title of the shell"
NO_CARD = "No Sound Blaster compatible card found at port 220."
WHY = "no capture device could be opened"


class NoSoundServer:
    """An environment in which no sound server answers and ALSA finds no card."""

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="quorv-looks-")
        self.env = {"HOME": self.folder, "XDG_RUNTIME_DIR": self.folder,
                    "PULSE_SERVER": "unix:" + os.path.join(self.folder, "no-pulse"),
                    "JACK_DEFAULT_SERVER": f"quorv-none-{os.getpid()}",
                    "ALSA_CONFIG_PATH": os.path.join(self.folder, "no-alsa.conf")}
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.folder, ignore_errors=True)


def titled_start(args, name, height, env):
    """The tuner in a pane whose shell has set a title of its own first."""
    command = f"printf '\\033]2;{SHELL_TITLE}\\007'; exec {shlex.quote(args.binary)}"
    return Pane(name, ["sh", "-c", command], 80, height, env=env, tmux=args.tmux)


def title(pane):
    return pane.display("#{pane_title}")


@case
def status_in_the_title_at_80x25_and_the_title_given_back(args):
    with NoSoundServer() as machine, titled_start(args, "title", 25, machine.env) as pane:
        expect = Expect()
        open_main_menu(pane)
        pane.send("1")
        pane.wait_for(shows_text(NO_CARD), "no card, with no sound server")
        pane.wait_for(lambda p: WHY in title(p), "the reason in the terminal's title")
        expect.equal(title(pane).startswith("quorvantelbrix: card input: " + WHY), True,
                     f"the title names the program and the card's input ({title(pane)!r})")
        expect.equal(any(WHY in row or "card input" in row for row in pane.text()), False,
                     "nothing of it on the PC's screen")
        # Stopped, the tuner gives the terminal back with its title; continued, it takes both.
        os.kill(pane.program_pid(), signal.SIGTSTP)
        pane.wait_for(lambda p: title(p) == SHELL_TITLE, "the shell's title while stopped")
        os.kill(pane.program_pid(), signal.SIGCONT)
        pane.wait_for(lambda p: WHY in title(p), "the reason in the title once continued")
        key_back_to_the_menu(pane)
        exit_with_zero(pane, expect)
        expect.equal(title(pane), SHELL_TITLE, "the shell's title given back on exit")
        expect.done(pane)


@case
def status_below_the_screen_leaves_the_title_alone(args):
    with NoSoundServer() as machine, titled_start(args, "untitled", 26, machine.env) as pane:
        expect = Expect()
        open_main_menu(pane)
        pane.send("1")
        pane.wait_for(shows_text(NO_CARD), "no card, with no sound server")
        pane.wait_for(lambda p: WHY in p.text()[25], "the reason on the row below the 25")
        expect.equal(title(pane), SHELL_TITLE, "the title untouched")
        # Made smaller, the terminal has no row for it: the title takes it, and gives it back
        # when the row comes again.
        pane.resize(80, 25)
        pane.wait_for(lambda p: WHY in title(p), "the reason in the title at 80x25")
        pane.resize(80, 26)
        pane.wait_for(lambda p: title(p) == SHELL_TITLE and WHY in p.text()[25],
                      "the shell's title again, the reason back below")
        key_back_to_the_menu(pane)
        exit_with_zero(pane, expect)
        expect.equal(title(pane), SHELL_TITLE, "the shell's title after exit")
        expect.done(pane)


@case
def no_color_draws_as_a_monochrome_terminal(args):
    expect = Expect()
    for value, coloured in [("1", False), ("", True)]:
        with Pane(f"nocolor{len(value)}", [args.binary], env={"NO_COLOR": value},
                  tmux=args.tmux) as pane:
            pane.wait_for(shows_splash, f"the splash screen with NO_COLOR={value!r}")
            cells = pane.cells()
            if coloured:
                expect.text(cells, 30, 6, TITLE, TEXT, "an empty NO_COLOR: the colours")
            else:
                expect.text(cells, 30, 6, TITLE, None, "NO_COLOR=1: the title")
                expect.equal(cells[5][29].bold, True, "bright text shown bold")
                colours = {(c.fg, c.bg) for row in cells for c in row}
                expect.equal(colours, {(None, None)}, "no colour anywhere")
            pane.send("x")
            pane.wait_for(shows_text("Main Menu"), "the main menu")
            exit_with_zero(pane, expect)
            check_restored(expect, pane, 2)
    expect.done()


def main():
    return run_main(__doc__, CASES, {"--binary": "the quorvantelbrix executable"}, tmux=True)


if __name__ == "__main__":
    sys.exit(main())
