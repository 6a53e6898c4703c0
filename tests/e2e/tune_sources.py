"""The card's inputs a tune-a-string story is told from: a tone, an audio file, or a sound
server's device (its default, one named, one channel of it). Each says the tuner's options and
environment, how a front end names it, and how to pluck the string at the prompt when the input
does not play on its own. Knows no front end: each front end's story waits for the verdict its
own way.
"""

import os
from dataclasses import dataclass
from typing import Callable

PLUCK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "pluck_e6.wav")
# A pluck heard by a machine the host starved (a sanitizer run beside the rest of the suite) is
# plucked again, as a player would, up to this many times, each given this long for its verdict.
PLUCK_TRIES = 3
PLUCK_WAIT_S = 8.0


@dataclass
class Source:
    what: str  # how a failure names it
    options: list  # the tuner's own: its --input, if any
    env: dict = None  # what a client of the sound server needs, None for none
    play: Callable = None  # starts a pluck, returns its player's process; None: plays itself
    heard_as: str = None  # the capture device the host says the card hears, if one

    def plays_itself(self):
        """A tone or a file: what --headless can run too."""
        return self.play is None


def tone(hz):
    return Source(f"tone:{hz}", ["--input", f"tone:{hz}"])


def audio_file(path):
    return Source(os.path.basename(path), ["--input", path])


def server_device(server, device=None, recording=PLUCK, env=None, heard_as=None, play=None,
                  what=None):
    """`device` (the default capture device when None) of `server`, plucked by playing
    `recording` into it (or by `play`); `env` in place of the server's own variables."""
    what = what or device or "the default capture device"
    return Source(what, ["--input", device] if device else [],
                  server.variables if env is None else env,
                  play or (lambda: server.play(recording)), heard_as)


def pluck(source, verdict_within, listening=None):
    """Plucks the string of `source` (nothing to do for one that plays itself) until
    `verdict_within(seconds)` returns; it raises AssertionError when no verdict came in time.
    While `listening()` says the tuner still waits for a pluck, a starved one is plucked
    again; without `listening`, a pluck is played once."""
    if source.plays_itself():
        verdict_within(PLUCK_WAIT_S)
        return
    tries = PLUCK_TRIES if listening else 1
    for attempt in range(1, tries + 1):
        player = source.play()
        try:
            verdict_within(PLUCK_WAIT_S)
            return
        except AssertionError:
            if attempt == tries or not listening():
                raise
            print(f"no verdict from pluck {attempt}; plucking again")
        finally:
            player.kill()
            player.wait()
