"""End-to-end: a sound server that stops in the middle of a capture (SIGSTOP for 0.5, 1 or 2 s,
then SIGCONT), on PulseAudio, PipeWire and JACK, with the real binary's --lines in tmux. The
capture that lost audio gives no verdict: the host's status line says the audio was lost and
to pluck again, the prompt comes again, and a later pluck gives the recording's verdict. No
wrong verdict ever shows. Run one case by name; --list prints the names."""

import sys
import time

from jack_server import JackServer
from lines_e2e import LinesRun, MENU, PERFECT, PROMPT_E6, SAMPLING, SPLASH, type_keys
from pipewire_server import PipeWireServer
from pulse_server import PulseServer
from server_process import log_tail
from tune_sources import PLUCK
from e2e_cases import Checks, main as run_main, registry

CASES, _ = registry()

LOST = ": audio lost, pluck again"
HOST_STATUS = "card input: "
NO_CARD = "No Sound Blaster compatible card found at port 220."
VERDICTS = ("Your tuning is perfect !", "Please loosen your string !",
            "Please tighten your string !", "You missed the string")
POLL_S = 0.005
# Generous: the machine is shared and loaded. A pluck's capture takes 2 s, its verdict 2 s.
VERDICT_WAIT_S = 15.0
JACK_TONE_HZ = 82.41
JACK_TONE_S = 30

SERVERS = {"pulse": lambda _args: PulseServer(), "pipewire": lambda _args: PipeWireServer(),
           "jack": lambda args: JackServer(args.jack_tone)}


def play(server):
    """The pluck: the in-tune recording, or on JACK the in-tune tone."""
    if isinstance(server, JackServer):
        return server.play_tone(JACK_TONE_HZ, JACK_TONE_S)
    return server.play(PLUCK)


def wait_until(condition, what, timeout, lines):
    limit = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > limit:
            raise AssertionError(f"timed out waiting for {what}; so far:\n" + "\n".join(lines()))
        time.sleep(POLL_S)


def verdicts_in(lines):
    return [line for line in lines if line.startswith(VERDICTS)]


def stalled_capture_case(server_name, when_s, stall_s):
    def run(args):
        with SERVERS[server_name](args) as server:
            with LinesRun(args, f"stall-{server_name}", [], env=server.variables) as tuner:
                type_keys(tuner, [("x", len(SPLASH)), ("1", len(SPLASH + MENU))])
                tuner.wait_for_line(PROMPT_E6, "the prompt")
                players = [play(server)]
                try:
                    wait_until(lambda: SAMPLING in tuner.lines(), "the capture", VERDICT_WAIT_S,
                               tuner.lines)
                    sampling = len(tuner.lines())
                    time.sleep(when_s)
                    server.pause()
                    try:
                        # The pluck's player is a client of the stopped server too: what it
                        # plays after the stall is cut up by the server's catching up, as no
                        # guitar's string is. The next pluck is a new one.
                        players[-1].kill()
                        time.sleep(stall_s)
                    finally:
                        server.resume()
                        resumed = time.monotonic()
                    checks = Checks()
                    def after():
                        return tuner.lines()[sampling:]
                    # What comes after the capture: the status says the audio was lost (or,
                    # had the reset found no card, the missing card shows).
                    def lost_at():
                        for n, line in enumerate(after()):
                            if line == NO_CARD or (line.startswith(HOST_STATUS)
                                                   and line.endswith(LOST)):
                                return n
                        return None
                    wait_until(lambda: lost_at() is not None, "the audio said lost",
                               VERDICT_WAIT_S, tuner.lines)
                    print(f"said lost {time.monotonic() - resumed:.2f} s after the server went on")
                    checks.equal(verdicts_in(after()[:lost_at()]), [],
                                 "no verdict from the stalled capture")
                    if after()[lost_at()] == NO_CARD:
                        print("the reset found no card; the session is started again")
                        tuner.pane.send("x")
                        time.sleep(0.3)
                        tuner.pane.send("1")
                    # A later pluck gives the recording's verdict; no capture gives a wrong one.
                    limit = time.monotonic() + 3 * VERDICT_WAIT_S
                    while PERFECT not in after():
                        if time.monotonic() > limit:
                            # What the server said, and how the players ended, tell a
                            # tuner deaf after the stall from players the server dropped.
                            raise AssertionError(
                                "no verdict from a later pluck; so far:\n"
                                + "\n".join(tuner.lines())
                                + f"\n{len(players)} plucks played, exit statuses "
                                f"{[p.poll() for p in players]}; the server's log ends:\n"
                                + log_tail(server.folder))
                        if players[-1].poll() is not None and after()[-1] != SAMPLING:
                            players.append(play(server))
                        time.sleep(POLL_S)
                    shown = verdicts_in(after())
                    print(f"verdicts after the stall: {shown}")
                    checks.equal(shown, [PERFECT], "the recording's verdict, and no other")
                    lost = [line for line in after() if line.endswith(LOST)]
                    checks.equal(len(lost), 1, "one status line says the audio was lost")
                    checks.done()
                finally:
                    for player in players:
                        player.kill()
                        player.wait()
    return run


for server_name in SERVERS:
    for when_s in (0.3, 1.2):
        for stall_s in (0.5, 1, 2):
            CASES[f"no_verdict_from_a_stalled_capture.{server_name}.{stall_s}s_stall_{when_s}s_in"] = (
                stalled_capture_case(server_name, when_s, stall_s))


def main():
    return run_main(__doc__, CASES, {"--binary": "the quorvantelbrix executable",
                                     "--jack-tone": "the JACK tone client"}, tmux=True)


if __name__ == "__main__":
    sys.exit(main())
