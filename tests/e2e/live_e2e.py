"""End-to-end: the real binary's live input in tmux, against private sound servers that hang
(SIGSTOP), die, come back, deliver in blocks, or are JACK servers: the tuner always goes on,
ends at once on a signal with the terminal restored, and lets its device go at a menu."""

import array
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import wave

from jack_server import JackServer
from pipewire_server import PipeWireServer, SINK_DESCRIPTION as PIPEWIRE_SINK_DESCRIPTION
from pulse_server import PulseServer, SINK as SINK_NAME
from recording_streams import recording_streams
from server_process import built_with_driver, run_program, server_program
from terminal_e2e import (DATA_DIR, PERFECT, PLUCK_PROMPT as PROMPT_E6, Expect,
                          check_perfect_verdict, check_restored, exit_with_zero,
                          key_back_to_the_menu, open_configuration_menu, open_main_menu,
                          shows_menu, shows_text, start, tune_string)
from tune_sources import PLUCK, server_device
from e2e_cases import Skipped, main as run_main, registry

CASES, case = registry()

NO_CARD = "No Sound Blaster compatible card found at port 220."
# Generous: the machine is shared and loaded.
SIGNAL_EXIT_LIMIT_S = 1.0 * 3
LIST_LIMIT_S = 2.0 * 2
IDLE_LET_GO_LIMIT_S = 3.0 + 5.0


def ends_on_sigterm(expect, pane, what):
    sent = time.monotonic()
    os.kill(pane.program_pid(), signal.SIGTERM)
    expect.equal(pane.wait_for_exit(), 128 + signal.SIGTERM, f"{what}: exit status")
    took = time.monotonic() - sent
    expect.equal(took < SIGNAL_EXIT_LIMIT_S, True, f"{what}: ended in {took:.2f} s")
    check_restored(expect, pane, 1)


# The cases that run on either PulseAudio-speaking server; a server that is not installed
# skips the case.
SERVERS = {"pulse": PulseServer, "pipewire": PipeWireServer}


def over_servers(function):
    for name, make in SERVERS.items():
        CASES[f"{function.__name__}.{name}"] = lambda args, make=make: function(args, make)
    return function


@over_servers
def hung_server_while_listening_and_at_a_reset(args, make_server):
    with make_server() as server:
        with start(args, "hung", env=server.variables) as pane:
            open_main_menu(pane)
            pane.send("1")
            pane.wait_for(shows_text(PROMPT_E6), "a card, live")
            server.pause()
            try:
                time.sleep(1.0)
                key_back_to_the_menu(pane)  # the tuner goes on
                pane.send("2")
                pane.wait_for(shows_text(NO_CARD), "no card while the server hangs")
                key_back_to_the_menu(pane)
                pane.send("3")
                pane.wait_for(shows_text(NO_CARD), "no card at the next reset either")
                expect = Expect()
                ends_on_sigterm(expect, pane, "a hung server")
                expect.done(pane)
            finally:
                server.resume()


@over_servers
def sigterm_while_a_reset_waits_for_a_hung_server(args, make_server):
    with make_server() as server:
        with start(args, "hung-reset", env=server.variables) as pane:
            open_main_menu(pane)
            server.pause()
            try:
                pane.send("1")  # the reset's opening waits on the hung server
                time.sleep(0.3)
                expect = Expect()
                ends_on_sigterm(expect, pane, "a reset waiting for a hung server")
                expect.done(pane)
            finally:
                server.resume()


# A key at the pluck prompt reaches the menu within the prompt's half-second pause and a
# little, whatever the server does meanwhile: stopped (SIGSTOP) as the prompt appears, a
# quarter of a second later or as the pause ends, ended, or its source suspended. The key is
# pressed as the server's trouble begins.
KEY_LIMIT_S = 0.6
SCREEN_POLL_S = 0.005
KEY_SERVERS = {"pulse": lambda _args: PulseServer(), "pipewire": lambda _args: PipeWireServer(),
               "jack": lambda args: JackServer(args.jack_tone)}


def stopped(server):
    server.pause()
    return server.resume


def ended(server):
    # jackd killed outright keeps its entry in jack1's machine-wide table: it is ended instead.
    server.stop(signal.SIGTERM if isinstance(server, JackServer) else signal.SIGKILL)
    return lambda: None


def source_suspended(server):
    run_program(["pactl", "suspend-sink", SINK_NAME, "1"], env=server.env, check=True,
                capture_output=True, timeout=10)
    return lambda: None


KEY_CASES = {  # name: (what the server does, seconds after the prompt, servers)
    "stopped_at_the_prompt": (stopped, 0.0, ("pulse", "pipewire", "jack")),
    "stopped_a_quarter_second_after": (stopped, 0.25, ("pulse", "pipewire", "jack")),
    "stopped_as_the_pause_ends": (stopped, 0.5, ("pulse", "pipewire", "jack")),
    "ended_at_the_prompt": (ended, 0.0, ("pulse", "pipewire", "jack")),
    "source_suspended_at_the_prompt": (source_suspended, 0.0, ("pulse", "pipewire")),
}


def when_seen(pane, condition, what, timeout=10.0):
    """The monotonic time at which `condition` was first seen, polling finely."""
    limit = time.monotonic() + timeout
    while not condition(pane):
        if time.monotonic() > limit:
            raise AssertionError(f"timed out waiting for {what}; the pane shows:\n"
                                 + "\n".join(pane.text()))
        time.sleep(SCREEN_POLL_S)
    return time.monotonic()


def key_at_the_prompt_case(trouble, after_s, server_name):
    def run(args):
        with KEY_SERVERS[server_name](args) as server:
            with start(args, "key-" + server_name, env=server.variables) as pane:
                open_main_menu(pane)
                pane.send("1")
                shown = when_seen(pane, shows_text(PROMPT_E6), "the pluck prompt")
                time.sleep(max(0.0, shown + after_s - time.monotonic()))
                undo = trouble(server)
                try:
                    pane.send("q")
                    took = when_seen(pane, shows_menu, "the main menu") - shown
                    print(f"the menu {took:.3f} s after the prompt")
                    expect = Expect()
                    expect.equal(took <= KEY_LIMIT_S, True,
                                 f"the menu within {KEY_LIMIT_S} s of the prompt ({took:.3f} s)")
                    expect.done(pane)
                finally:
                    undo()
    return run


for name, (trouble, after_s, servers) in KEY_CASES.items():
    for server_name in servers:
        CASES[f"key_at_the_pluck_prompt.{name}.{server_name}"] = key_at_the_prompt_case(
            trouble, after_s, server_name)


@case
def sigterm_while_a_stream_hangs(args):
    with PulseServer() as server:
        with start(args, "hung-stream", env=server.variables) as pane:
            open_main_menu(pane)
            pane.send("1")
            pane.wait_for(shows_text(PROMPT_E6), "a card, live")
            server.pause()
            try:
                time.sleep(0.5)
                expect = Expect()
                ends_on_sigterm(expect, pane, "a stream whose server hangs")
                expect.done(pane)
            finally:
                server.resume()


@over_servers
def list_inputs_with_a_hung_server(args, make_server):
    expect = Expect()
    with make_server() as server:
        # Why JACK offered nothing depends on whether the tuner's PATH has a jackd.
        no_jackd = os.path.join(server.folder, "no-jackd")
        os.mkdir(no_jackd)
        paths = {no_jackd: "jack: not installed"}
        jackd = server_program("jackd")
        if jackd is not None:
            paths[os.path.dirname(jackd)] = "jack: no server running"
        else:
            print("with no jackd installed (jackd1), only the 'not installed' reason is seen")
        server.pause()
        try:
            for path, jack_reason in paths.items():
                began = time.monotonic()
                listed = subprocess.run([args.binary, "--list-inputs"],
                                        env={**server.env, "PATH": path},
                                        capture_output=True, text=True, timeout=30)
                took = time.monotonic() - began
                what = f"with PATH={path}"
                expect.equal(took < LIST_LIMIT_S, True, f"{what}: returned in {took:.2f} s")
                # On stderr when nothing at all was found, else a note after the list.
                said = listed.stdout + listed.stderr
                expect.equal("pulse: the server did not answer within 1 s" in said,
                             True, f"{what}: names the server that did not answer ({said!r})")
                if built_with_driver(args.binary, "jack"):
                    expect.equal(jack_reason in said, True,
                                 f"{what}: and why JACK offered nothing ({said!r})")
        finally:
            server.resume()
    expect.done()


@case
def server_killed_and_restarted_while_listening(args):
    with PulseServer() as server:
        with start(args, "comeback", env=server.variables) as pane:
            open_main_menu(pane)
            pane.send("1")
            pane.wait_for(shows_text(PROMPT_E6), "a card, live")
            server.stop(signal.SIGKILL)
            time.sleep(1.0)
            server.start()
            time.sleep(2.5)  # heard again within about 2 s, without leaving the session
            player = server.play(os.path.join(DATA_DIR, "pluck_e6.wav"))
            try:
                pane.wait_for(shows_text("Your tuning is perfect !"), "the verdict")
                expect = Expect()
                check_perfect_verdict(expect, pane, "a server that came back")
                expect.done(pane)
            finally:
                player.kill()
                player.wait()
            pane.wait_for(shows_menu, "the main menu after 2 s")
            exit_with_zero(pane, expect)
            expect.done(pane)


@case
def host_status_below_the_screen(args):
    """A 26th row says what the card hears; the PC's 25 rows are the program's alone."""
    with PulseServer() as server:
        with start(args, "status", height=26, env=server.variables) as pane:
            expect = Expect()
            open_main_menu(pane)
            pane.send("1")
            pane.wait_for(shows_text(PROMPT_E6), "a card, live")
            pane.wait_for(lambda p: p.text()[25].endswith(
                "pulse: Monitor of Null Output"), "the device named below")
            expect.equal(pane.text()[25].rstrip(),
                         "card input: level 0 (heard above 10), pulse: Monitor of Null Output",
                         "the status row: the silent sink's level, the device")
            expect.equal(any("card input" in row for row in pane.text()[:25]), False,
                         "nothing of it on the PC's screen")
            server.stop(signal.SIGKILL)
            pane.wait_for(lambda p: "failed" in p.text()[25], "the loss named below")
            expect.equal(pane.text()[25].startswith(
                "card input: capture device 'pulse: Monitor of Null Output' failed"), True,
                f"why there is no audio ({pane.text()[25]!r})")
            key_back_to_the_menu(pane)
            exit_with_zero(pane, expect)
            expect.done(pane)


# The status follows a change of the default within a second; the room is the loaded
# machine's.
DEFAULT_CHANGE_LIMIT_S = 1.0 * 2
FIRST_MONITORS = {PulseServer: "pulse: Monitor of Null Output",
                  PipeWireServer: f"pipewire: Monitor of {PIPEWIRE_SINK_DESCRIPTION}"}


def status_below(pane):
    """The status as the rows below the 25 show it, wrapped or not, in one line."""
    return " ".join(row.rstrip() for row in pane.text()[25:] if row.strip())


@over_servers
def status_names_the_new_default_source(args, make_server):
    """The default source changed while the tuner listens: the row below the 25 names the new
    one (through PipeWire's own protocol on PipeWire), in this session and the next, and the
    old one again when it comes back."""
    with make_server() as server:
        run_program(["pactl", "load-module", "module-null-sink", "sink_name=second",
                     "sink_properties=device.description=Second"], env=server.env, check=True,
                    capture_output=True, timeout=10)
        first = FIRST_MONITORS[make_server]
        second = first.split(":")[0] + ": Monitor of Second"
        def names(name):
            return lambda p: status_below(p).endswith(name)

        with start(args, "default-change", height=27, env=server.variables) as pane:
            expect = Expect()
            open_main_menu(pane)
            pane.send("1")
            pane.wait_for(shows_text(PROMPT_E6), "a card, live")
            pane.wait_for(names(first), "the first default")
            for source, name in (("second.monitor", second), (f"{SINK_NAME}.monitor", first)):
                changed = time.monotonic()
                run_program(["pactl", "set-default-source", source], env=server.env,
                            check=True, capture_output=True, timeout=10)
                took = when_seen(pane, names(name), f"{name} named") - changed
                print(f"{name} named {took:.3f} s after the change")
                expect.equal(took <= DEFAULT_CHANGE_LIMIT_S, True,
                             f"{name} named within {DEFAULT_CHANGE_LIMIT_S} s ({took:.3f} s)")
                if name == second:
                    key_back_to_the_menu(pane)
                    pane.send("1")
                    pane.wait_for(shows_text(PROMPT_E6), "the next session")
                    pane.wait_for(names(name), "the new default in the next session")
            key_back_to_the_menu(pane)
            exit_with_zero(pane, expect)
            expect.done(pane)


# A server that came back is heard again this soon after it answers: a dead device is tried
# every quarter of a second, and the status looked at every 0.1 s. The room is the loaded
# machine's. Each server is down for times a quarter of a second apart, so that one of them
# falls just after a try whatever the phase of the tries: a try a second would be 0.75 s late.
COMEBACK_LIMIT_S = 0.35 * 2
DOWN_TIMES_S = (1.0, 1.25, 1.5, 1.75)
COMEBACK_SERVERS = {"pulse": (lambda _args: PulseServer(), "pulse: Monitor of Null Output"),
                    "pipewire": (lambda _args: PipeWireServer(),
                                 f"pipewire: Monitor of {PIPEWIRE_SINK_DESCRIPTION}"),
                    "jack": (lambda args: JackServer(args.jack_tone), "jack: system")}


def comeback_case(server_name):
    def run(args):
        make_server, device = COMEBACK_SERVERS[server_name]
        with make_server(args) as server:
            with start(args, "comeback-" + server_name, height=27,
                       env=server.variables) as pane:
                expect = Expect()
                open_main_menu(pane)
                pane.send("1")
                pane.wait_for(shows_text(PROMPT_E6), "a card, live")
                heard = lambda p: status_below(p).endswith(", " + device)
                pane.wait_for(heard, "the device heard")
                for down_s in DOWN_TIMES_S:
                    server.stop()
                    pane.wait_for(lambda p: "card input: capture device" in status_below(p),
                                  "the loss named below")
                    time.sleep(down_s)
                    server.start()
                    answered = time.monotonic()
                    took = when_seen(pane, heard, "the device heard again") - answered
                    print(f"down {down_s} s: {device} heard again {took:.3f} s after its "
                          "server answered")
                    expect.equal(took <= COMEBACK_LIMIT_S, True,
                                 f"down {down_s} s: heard again within {COMEBACK_LIMIT_S} s "
                                 f"({took:.3f} s)")
                key_back_to_the_menu(pane)
                exit_with_zero(pane, expect)
                expect.done(pane)
    return run


for server_name in COMEBACK_SERVERS:
    CASES[f"server_back_is_heard_at_once.{server_name}"] = comeback_case(server_name)


# A session's reset waits 0.4 s for its opening; PulseAudio is still being asked then.
NO_ANSWER = "pulse: the server did not answer within 0.4 s"
NOT_OPENED = "card input: no capture device could be opened ("


@case
def a_long_reason_shows_the_server_that_did_not_answer_first(args):
    """A PulseAudio server that does not answer, no PipeWire: on one row below the 25 the
    reason names PulseAudio before PipeWire's absence; with three rows it wraps onto them
    whole."""
    with PulseServer() as server:
        server.pause()
        try:
            for height in (26, 28):
                with start(args, f"reason-{height}", height=height, env=server.variables) as pane:
                    expect = Expect()
                    open_main_menu(pane)
                    pane.send("1")
                    pane.wait_for(shows_text(NO_CARD), "no card: the server does not answer")
                    pane.wait_for(lambda p: "pulse: the server" in p.text()[25],
                                  "the server that did not answer, below the 25")
                    below = [row.rstrip() for row in pane.text()[25:]]
                    expect.equal(below[0] == (NOT_OPENED + NO_ANSWER)[:80].rstrip(), True,
                                 f"{height} rows: PulseAudio named first ({below!r})")
                    if height > 26:
                        pipewire = ("; pipewire: no server running"
                                    if built_with_driver(args.binary, "pipewire") else "")
                        expect.equal(" ".join(row for row in below if row),
                                     NOT_OPENED + NO_ANSWER + pipewire + ")",
                                     "the whole reason over the rows below")
                    expect.equal(any("card input" in row for row in pane.text()[:25]), False,
                                 "nothing of it on the PC's screen")
                    key_back_to_the_menu(pane)
                    exit_with_zero(pane, expect)
                    expect.done(pane)
        finally:
            server.resume()


TITLE_WATCH_S = 3.0
TITLE_INTERVAL_S = 0.5
STATUS_LEVEL = re.compile(r"card input: level (\d+) \(heard above (\d+)\), (.*)$")


def shown_level(text):
    """The level and the noise level a status shows, with the device; None without a level."""
    found = STATUS_LEVEL.search(text.rstrip())
    return (int(found[1]), int(found[2]), found[3]) if found else None


@case
def input_level_rises_above_the_noise_level_with_a_pluck(args):
    """The status says how loud the input is against the noise level: 0 for the silent sink,
    above 10 once a pluck plays; in the title at 80x25, at a calm rate; after the noise level
    is set to 5, "above 5"."""
    def level_below(p):
        return shown_level(p.text()[25])

    with PulseServer() as server:
        with start(args, "level", height=26, env=server.variables) as pane:
            expect = Expect()
            open_main_menu(pane)
            pane.send("1")
            pane.wait_for(shows_text(PROMPT_E6), "a card, live")
            pane.wait_for(level_below, "a level on the status row")
            expect.equal(level_below(pane), (0, 10, "pulse: Monitor of Null Output"),
                         "the silent sink: level 0, heard above the noise level 10")
            pane.resize(80, 25)
            pane.wait_for(lambda p: shown_level(p.display("#{pane_title}")), "the level in the title")
            expect.equal(shown_level(pane.display("#{pane_title}")),
                         (0, 10, "pulse: Monitor of Null Output"), "the title's level")
            pane.resize(80, 26)
            pane.wait_for(level_below, "the level below the screen again")
            player = server.play(PLUCK)
            try:
                pane.wait_for(lambda p: (level_below(p) or (0,))[0] > 10,
                              "the level above the noise level with a pluck", timeout=10)
                pane.wait_for(lambda p: any(word in p.screen_text() for word in (
                    "Sampling in progress", "Computing in progress", "perfect", "loosen",
                    "tighten", "missed")), "the pluck heard by the program too")
            finally:
                player.kill()
                player.wait()
            # Whatever the cut pluck's verdict, a key at the next prompt, or the perfect one's
            # own return, gives the main menu back.
            pane.wait_for(lambda p: shows_menu(p) or (PROMPT_E6 in p.screen_text()
                                                      and "progress" not in p.screen_text()),
                          "the verdict's end", timeout=15)
            if not shows_menu(pane):
                key_back_to_the_menu(pane)
            # The noise level the program waits with is the one the status measures against.
            open_configuration_menu(pane)
            pane.send("2", "0", "5", "0")
            pane.wait_for(shows_menu, "the main menu")
            pane.send("1")
            pane.wait_for(shows_text(PROMPT_E6), "a card, live, again")
            pane.wait_for(lambda p: (level_below(p) or (0, 0))[1] == 5, "the new noise level")
            # In the title, a pluck's falling level is shown at no more than two changes a
            # second (the row below shows up to ten): the titles the tuner sent are counted
            # in what it wrote to the pane.
            pane.resize(80, 25)
            pane.wait_for(lambda p: shown_level(p.display("#{pane_title}")), "the title again")
            folder = tempfile.mkdtemp(prefix="quorv-level-")
            try:
                raw = os.path.join(folder, "raw")
                pane._run("pipe-pane", "-o", f"cat >> '{raw}'")
                player = server.play(PLUCK)
                started = time.monotonic()
                try:
                    time.sleep(TITLE_WATCH_S)
                finally:
                    player.kill()
                    player.wait()
                pane._run("pipe-pane")
                watched = time.monotonic() - started
                with open(raw, "rb") as sent:
                    titles = sent.read().count(b"quorvantelbrix: card input: level ")
            finally:
                shutil.rmtree(folder, ignore_errors=True)
            expect.equal(2 <= titles <= watched / TITLE_INTERVAL_S + 2, True,
                         f"{titles} titles in {watched:.1f} s, some and no more than two a second")
            pane.wait_for(lambda p: shows_menu(p) or PROMPT_E6 in p.screen_text()
                          and "progress" not in p.screen_text(), "the verdict's end", timeout=15)
            if not shows_menu(pane):
                key_back_to_the_menu(pane)
            exit_with_zero(pane, expect)
            expect.done(pane)


def no_device_called(name):
    return f"quorvantelbrix: no capture device is called '{name}' (see --list-inputs)\n"


@case
def named_device_that_is_not_there_stops_before_the_screen(args):
    """Servers that answered and offer nothing of the name: one line and status 2, as for a
    missing file, before anything is drawn; with a channel, the name before it is the one
    missing. The lines' start is refused alike."""
    expect = Expect()
    with PulseServer() as server:
        for wanted, named, front_end in [("no such device", "no such device", []),
                                         ("no such device@2", "no such device", []),
                                         ("no such device", "no such device", ["--lines"])]:
            run = subprocess.run([args.binary, *front_end, "--input", f"device:{wanted}"],
                                 env=server.env, capture_output=True, text=True, timeout=20)
            what = f"device:{wanted} {' '.join(front_end)}".rstrip()
            expect.equal(run.returncode, 2, f"{what}: exit status")
            expect.equal(run.stderr, no_device_called(named), f"{what}: the one line")
            expect.equal(run.stdout, "", f"{what}: nothing drawn or written")
        # In a terminal: the screen never starts, and the terminal is left as it was.
        with start(args, "no-such-device", env=server.variables,
                   options=["--input", "device:no such device"]) as pane:
            expect.equal(pane.wait_for_exit(), 2, "in a terminal: exit status")
            expect.equal(pane.text()[0].rstrip(), no_device_called("no such device").strip(),
                         "in a terminal: the one line, first")
            expect.equal(pane.display("#{alternate_on}"), "0", "no screen was started")
            expect.done(pane)
    expect.done()


@case
def channel_that_is_no_number_of_the_device_stops_before_the_screen(args):
    """After the '@', anything but a number from 1 to the device's count: one line with the
    count and status 2, before anything is drawn (a channel it has: chosen_channel_*)."""
    expect = Expect()
    monitor = "pulse: Monitor of Null Output"
    with PulseServer() as server:
        for after in ["3", "0", "4294967297", "-1", "x", ""]:
            wanted = f"Null Output@{after}"
            run = subprocess.run([args.binary, "--input", f"device:{wanted}"], env=server.env,
                                 capture_output=True, text=True, timeout=20)
            expect.equal(run.returncode, 2, f"device:{wanted}: exit status")
            expect.equal(run.stderr,
                         f"quorvantelbrix: channel '@{after}' does not exist: 2 channels "
                         f"(@1 to @2) on '{monitor}'\n", f"device:{wanted}: the one line")
            expect.equal(run.stdout, "", f"device:{wanted}: nothing drawn or written")
    expect.done()


@case
def named_device_with_no_answer_to_match_starts_as_before(args):
    """No sound server at all, or one that does not answer: the name may be offered later, so
    the tuner starts, each session says there is no card, and the reason follows the exit."""
    from terminal_looks_e2e import NoSoundServer

    def starts_and_finds_no_card(pane, what):
        open_main_menu(pane)
        pane.send("1")
        pane.wait_for(shows_text(NO_CARD), f"{what}: no card in a session")
        key_back_to_the_menu(pane)
        expect = Expect()
        exit_with_zero(pane, expect)
        expect.done(pane)

    with NoSoundServer() as machine:
        listed = subprocess.run([args.binary, "--list-inputs"], env={**os.environ, **machine.env},
                                capture_output=True, text=True, timeout=20)
        # What the machine offers without a server, said in the log of a failure.
        print(f"--list-inputs without a server: {listed.returncode} {listed.stdout!r} "
              f"{listed.stderr!r}")
        if listed.returncode == 0:
            print("a device without a server (the machine's own): the no-server half not run")
        else:
            with start(args, "no-server-named", env=machine.env,
                       options=["--input", "device:no such device"]) as pane:
                starts_and_finds_no_card(pane, "no server")
    with PulseServer() as server:
        server.pause()
        try:
            with start(args, "hung-named", env=server.variables,
                       options=["--input", "device:no such device"]) as pane:
                starts_and_finds_no_card(pane, "a server that does not answer")
        finally:
            server.resume()


@over_servers
def device_let_go_at_the_menu(args, make_server):
    with make_server() as server:
        with start(args, "let-go", env=server.variables) as pane:
            expect = Expect()
            for session in ("1", "2"):
                if session == "1":
                    open_main_menu(pane)
                pane.send(session)
                pane.wait_for(lambda p: "Please pluck your" in p.screen_text(), "a session")
                pid = pane.program_pid()
                expect.equal(len(recording_streams(server.env, pid)), 1,
                             "one stream while listening")
                key_back_to_the_menu(pane)
                limit = time.monotonic() + IDLE_LET_GO_LIMIT_S
                while recording_streams(server.env, pid) and time.monotonic() < limit:
                    time.sleep(0.2)
                expect.equal(recording_streams(server.env, pid), [],
                             f"after session {session}: no recording stream at the menu")
            exit_with_zero(pane, expect)
            expect.done(pane)


# The microphone is the tuner's only while a session may need it: no recording stream of its
# own at the splash or the menus from 3.5 s after the start or after a session, on every
# server, and none opened again later while it waits for keys.
FREE_AFTER_S = 3.5
FREE_ROOM_S = 1.5  # for a loaded machine
STAYS_FREE_S = 1.0
JACK_CLIENT = "Quorvantelbrix"


def tuners_streams(server, pid):
    """The tuner's recording streams as the server lists them: a PulseAudio-speaking server's
    source outputs of the process, or a JACK server's ports of the tuner's client."""
    if isinstance(server, JackServer):
        return [port for port in server.ports() if port.startswith(JACK_CLIENT)]
    return recording_streams(server.env, pid)


def free_by(expect, server, pid, since, what):
    """No stream of the tuner's by FREE_AFTER_S (and some room) after `since`, nor for a while
    after."""
    limit = since + FREE_AFTER_S + FREE_ROOM_S
    time.sleep(max(0.0, since + FREE_AFTER_S - time.monotonic()))
    while tuners_streams(server, pid) and time.monotonic() < limit:
        time.sleep(0.1)
    took = time.monotonic() - since
    expect.equal(tuners_streams(server, pid), [], f"{what}: no stream of the tuner's "
                 f"{took:.2f} s after")
    time.sleep(STAYS_FREE_S)
    expect.equal(tuners_streams(server, pid), [], f"{what}: none opened again")


def free_after_the_start(pane, server, expect):
    started = time.monotonic()
    pane.wait_for(lambda p: p.text()[5][29:48].strip() != "", "the splash screen")
    free_by(expect, server, pane.program_pid(), started, "at the splash")
    pane.send("x")
    pane.wait_for(shows_menu, "the main menu")
    free_by(expect, server, pane.program_pid(), time.monotonic() - FREE_AFTER_S,
            "at the main menu")


def free_after_a_session(pane, server, expect):
    open_main_menu(pane)
    pane.send("1")
    pane.wait_for(shows_text(PROMPT_E6), "a card, live")
    expect.equal(len(tuners_streams(server, pane.program_pid())) > 0, True,
                 "a stream while the session listens")
    key_back_to_the_menu(pane)
    free_by(expect, server, pane.program_pid(), time.monotonic(), "at the menu after a session")


FREE_CASES = {"at_the_splash_after_the_start": free_after_the_start,
              "at_the_menu_after_a_session": free_after_a_session}


def microphone_free_case(check, server_name):
    def run(args):
        with KEY_SERVERS[server_name](args) as server:
            with start(args, "free-" + server_name, env=server.variables) as pane:
                expect = Expect()
                check(pane, server, expect)
                exit_with_zero(pane, expect)
                expect.done(pane)
    return run


for name, check in FREE_CASES.items():
    for server_name in KEY_SERVERS:
        CASES[f"microphone_free_at_the_menus.{name}.{server_name}"] = microphone_free_case(
            check, server_name)


# A session's first screen, the missing card or the pluck prompt, comes within the bound of a
# key at the prompt whatever the server does, and a key then answers within the same bound.
# A server that has not answered the reset's opening by then is no card for the session: so
# with the server stopped or ended at the splash (no stream of the tuner's open), or stopped at
# the menu a second after a session (its stream gone quiet). Stopped just before the key, the
# stream that still delivered up to the reset may be the card, which then hears silence.
EITHER = (NO_CARD, PROMPT_E6)
FIRST_SCREEN_CASES = {  # name: (trouble, after a session, seconds to the key, screens allowed)
    "stopped_at_the_splash": (stopped, False, 0.3, (NO_CARD,)),
    "ended_at_the_splash": (ended, False, 0.3, (NO_CARD,)),
    "stopped_after_a_session_key_at_once": (stopped, True, 0.0, EITHER),
    "stopped_after_a_session_key_a_second_later": (stopped, True, 1.0, (NO_CARD,)),
}


def first_screen(pane):
    text = " ".join(pane.screen_text().split())
    return next((screen for screen in EITHER if screen in text), None)


def first_screen_case(trouble, after_a_session, key_after_s, allowed, server_name):
    def run(args):
        with KEY_SERVERS[server_name](args) as server:
            with start(args, "first-" + server_name, env=server.variables) as pane:
                if after_a_session:
                    open_main_menu(pane)
                    pane.send("1")
                    pane.wait_for(shows_text(PROMPT_E6), "a card, live")
                    key_back_to_the_menu(pane)
                    undo = trouble(server)
                else:
                    pane.wait_for(lambda p: p.text()[5][29:48].strip() != "", "the splash")
                    undo = trouble(server)
                    pane.send("x")
                    pane.wait_for(shows_menu, "the main menu")
                try:
                    time.sleep(key_after_s)
                    sent = time.monotonic()
                    pane.send("1")
                    took = when_seen(pane, first_screen, "the session's first screen") - sent
                    shown = first_screen(pane)
                    what = "the missing card" if shown == NO_CARD else "the prompt"
                    print(f"{what} {took:.3f} s after the key")
                    expect = Expect()
                    expect.equal(shown in allowed, True, f"{what}: one of {allowed}")
                    expect.equal(took <= KEY_LIMIT_S, True,
                                 f"{what} within {KEY_LIMIT_S} s of the key ({took:.3f} s)")
                    sent = time.monotonic()
                    pane.send("q")
                    took = when_seen(pane, shows_menu, "the main menu") - sent
                    print(f"the menu {took:.3f} s after the next key")
                    expect.equal(took <= KEY_LIMIT_S, True,
                                 f"the menu within {KEY_LIMIT_S} s of the key ({took:.3f} s)")
                    expect.done(pane)
                finally:
                    undo()
    return run


for name, (trouble, after_a_session, key_after_s, allowed) in FIRST_SCREEN_CASES.items():
    for server_name in KEY_SERVERS:
        CASES[f"first_screen_with_a_stopped_server.{name}.{server_name}"] = first_screen_case(
            trouble, after_a_session, key_after_s, allowed, server_name)


# The way out waits for a stopped server once at most: SIGTERM ends the tuner by its own
# exit within half a second (the watchdog would end it a second after the signal), the
# terminal restored, whether the server stopped during a session (a moment before, or long
# enough for its stream to be found dead and tried again), at the menu after one, or before a
# session whose reset now waits for it.
OWN_EXIT_LIMIT_S = 0.5


def stopped_in_a_session(pane, server):
    open_main_menu(pane)
    pane.send("1")
    pane.wait_for(shows_text(PROMPT_E6), "a card, live")
    server.pause()


def stopped_at_the_menu_after_a_session(pane, server):
    open_main_menu(pane)
    pane.send("1")
    pane.wait_for(shows_text(PROMPT_E6), "a card, live")
    key_back_to_the_menu(pane)
    server.pause()


def stopped_before_a_reset(pane, server):
    open_main_menu(pane)
    server.pause()
    pane.send("1")


OWN_EXIT_CASES = {  # name: (how the server comes to be stopped, seconds to the signal)
    "during_a_session": (stopped_in_a_session, 0.5),
    "during_a_session_while_a_retry_waits": (stopped_in_a_session, 4.0),
    "at_the_menu": (stopped_at_the_menu_after_a_session, 0.5),
    "while_a_reset_waits": (stopped_before_a_reset, 0.1),
}


def own_exit_case(stop, stopped_s, server_name):
    def run(args):
        with KEY_SERVERS[server_name](args) as server:
            with start(args, "exit-" + server_name, env=server.variables) as pane:
                try:
                    stop(pane, server)
                    time.sleep(stopped_s)
                    sent = time.monotonic()
                    os.kill(pane.program_pid(), signal.SIGTERM)
                    expect = Expect()
                    expect.equal(pane.wait_for_exit(), 128 + signal.SIGTERM, "exit status")
                    took = time.monotonic() - sent
                    print(f"ended {took:.3f} s after SIGTERM")
                    expect.equal(took < OWN_EXIT_LIMIT_S, True,
                                 f"ended within {OWN_EXIT_LIMIT_S} s ({took:.3f} s)")
                    check_restored(expect, pane, 1)
                    expect.done(pane)
                finally:
                    server.resume()
    return run


for where, (stop, stopped_s) in OWN_EXIT_CASES.items():
    for server_name in KEY_SERVERS:
        CASES[f"sigterm_with_a_stopped_server_ends_at_once.{where}.{server_name}"] = \
            own_exit_case(stop, stopped_s, server_name)


@case
def session_from_the_servers_sine_test_source(args):
    # The module takes whole Hz: 82 Hz is a little flat of E6 (82.41 Hz), a string to tighten
    # by about half a hertz.
    with PulseServer(sine_source_hz=82) as server:
        with start(args, "sine", env=server.variables) as pane:
            open_main_menu(pane)
            pane.send("1")
            pane.wait_for(lambda p: "hz)" in p.screen_text(), "a verdict on 2 s blocks",
                          timeout=30)
            expect = Expect()
            text = pane.screen_text()
            expect.equal("Please tighten your string !" in text, True, f"heard flat ({text})")
            expect.equal(any(f"(+  0.{d}hz)" in text for d in "3456"), True,
                         f"heard at about 82 Hz ({text})")
            expect.done(pane)


@case
def session_from_the_jack_servers_default_device(args):
    with JackServer(args.jack_tone) as jack:
        listed = subprocess.run([args.binary, "--list-inputs"], env=jack.env,
                                capture_output=True, text=True, timeout=30)
        expect = Expect()
        expect.equal("jack: system (default)" in listed.stdout.splitlines(), True,
                     f"the JACK server's capture listed ({listed.stdout!r})")
        expect.done()
        tune_string(args, "jack", server_device(jack, play=lambda: jack.play_tone(82.41, 20),
                                                what="the JACK server"))


# An E6 a little sharp (the tuner says "loosen") beside the one in tune.
SHARP_E6_HZ = 83.91
IN_TUNE_E6_HZ = 82.41
LOOSEN = "Please loosen your string !"


def write_two_channel_pluck(path):
    """A stereo file: on the left the E6 pluck resampled sharp, on the right the pluck in tune."""
    with wave.open(os.path.join(DATA_DIR, "pluck_e6.wav")) as mono:
        rate = mono.getframerate()
        right = array.array("h", mono.readframes(mono.getnframes()))
    step = SHARP_E6_HZ / IN_TUNE_E6_HZ
    left = array.array("h", bytes(2 * len(right)))
    for i in range(len(right)):
        at = i * step
        j = int(at)
        if j + 1 >= len(right):
            break
        left[i] = int(right[j] + (right[j + 1] - right[j]) * (at - j))
    both = array.array("h", bytes(4 * len(right)))
    both[0::2] = left
    both[1::2] = right
    with wave.open(path, "wb") as stereo:
        stereo.setnchannels(2)
        stereo.setsampwidth(2)
        stereo.setframerate(rate)
        stereo.writeframes(both.tobytes())


def alsa_through_the_server(server):
    """An ALSA configuration of its own with one device, its pulse plugin into `server`; the
    environment that uses it."""
    path = os.path.join(server.folder, "asound.conf")
    with open(path, "w") as config:
        config.write("pcm.quorvpulse {\n type pulse\n"
                     " hint { show on description \"the test server\" }\n}\n")
    return dict(server.variables, ALSA_CONFIG_PATH=path)


def alsa_pulse_plugin_missing():
    """Why the ALSA cases cannot run, or None: they need ALSA's pulse plugin."""
    found = glob.glob("/usr/lib/*/alsa-lib/libasound_module_pcm_pulse.so") + glob.glob(
        "/usr/lib/alsa-lib/libasound_module_pcm_pulse.so")
    if found:
        return None
    return "ALSA's pulse plugin is not installed (apt-get install libasound2-plugins)"


@case
def session_from_an_alsa_device(args):
    if missing := alsa_pulse_plugin_missing():
        raise Skipped(missing)
    with PulseServer() as server:
        tune_string(args, "alsa", server_device(server, "device:alsa: quorvpulse",
                                                env=alsa_through_the_server(server)))


@case
def list_inputs_on_pipewire_marks_its_own_stream_the_default(args):
    """On PipeWire the default is its own stream, not the PulseAudio protocol (the terminal's
    tune-a-string case from the default device on PipeWire tunes through it)."""
    with PipeWireServer() as server:
        listed = subprocess.run([args.binary, "--list-inputs"], env=server.env,
                                capture_output=True, text=True, timeout=30)
        expect = Expect()
        monitor = f"pipewire: Monitor of {PIPEWIRE_SINK_DESCRIPTION}"
        expect.equal(f"{monitor} (default)" in listed.stdout.splitlines(), True,
                     f"the PipeWire monitor listed as the default ({listed.stdout!r})")
        expect.equal(listed.stderr, "", "nothing of PipeWire's own on standard error")
        expect.done()


# The two-channel file into the server's null sink: the monitor, and ALSA's pulse plugin on it,
# are two-channel sources with the pluck sharp on channel 1 and in tune on channel 2; PipeWire's
# native stream hears its sink's monitor the same way.
CHANNEL_CASES = {
    "pulse_channel_2": ("device:Monitor of Null Output@2", PERFECT, False, PulseServer),
    "pulse_channel_1": ("device:Monitor of Null Output@1", LOOSEN, False, PulseServer),
    "alsa_channel_2": ("device:alsa: quorvpulse@2", PERFECT, True, PulseServer),
    "pipewire_channel_1": (f"device:pipewire: Monitor of {PIPEWIRE_SINK_DESCRIPTION}@1", LOOSEN,
                           False, PipeWireServer),
    "pipewire_channel_2": (f"device:pipewire: Monitor of {PIPEWIRE_SINK_DESCRIPTION}@2",
                           PERFECT, False, PipeWireServer),
}


def chosen_channel_case(device, verdict, through_alsa, make_server):
    def run(args):
        if through_alsa and (missing := alsa_pulse_plugin_missing()):
            raise Skipped(missing)
        with make_server() as server:
            stereo = os.path.join(server.folder, "two_channels.wav")
            write_two_channel_pluck(stereo)
            env = alsa_through_the_server(server) if through_alsa else server.variables
            tune_string(args, "channel", server_device(server, device, stereo, env), verdict)
    return run


for name, (device, verdict, through_alsa, make_server) in CHANNEL_CASES.items():
    CASES[f"a_chosen_channel_gives_the_verdict.{name}"] = chosen_channel_case(
        device, verdict, through_alsa, make_server)


class _EmptyFolder:
    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="quorv-empty-")
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


@case
def jack_four_capture_ports_at_an_odd_period(args):
    """jack1 at a period of 333 frames: a second client connecting to the tuner's port would
    end it in libjack's mix of the two; the tuner lives, lists every port and hears the one
    chosen."""
    with JackServer(args.jack_tone, period_frames=333, capture_ports=4) as jack:
        source = jack.play_source(60, SHARP_E6_HZ, IN_TUNE_E6_HZ)
        try:
            listed = subprocess.run([args.binary, "--list-inputs"], env=jack.env,
                                    capture_output=True, text=True, timeout=30)
            expect = Expect()
            lines = listed.stdout.splitlines()
            wanted = ["jack: system (default)", *(f"  @{n} capture_{n}" for n in range(1, 5)),
                      "jack: quorv_src", "  @1 out_1", "  @2 out_2"]
            expect.equal([line for line in lines if line in wanted], wanted,
                         f"every port listed ({listed.stdout!r})")
            expect.done()
            tune_string(args, "jack-odd", server_device(
                jack, "device:quorv_src@2", play=lambda: jack.play_tone(IN_TUNE_E6_HZ, 1.5)))
        finally:
            source.kill()
            source.wait()


@case
def list_inputs_says_whether_jack_is_missing_or_only_its_server(args):
    """jack1's libjack asks jackd where its server lives: with no jackd on the PATH, JACK is
    not installed; with one and no server, no server runs."""
    if not built_with_driver(args.binary, "jack"):
        raise Skipped("this build has no JACK driver")
    jackd = server_program("jackd")
    expect = Expect()
    with _EmptyFolder() as folder:
        cases = [(folder, "jack: not installed")]
        if jackd is not None:
            cases.append((os.path.dirname(jackd), "jack: no server running"))
        for path, reason in cases:
            env = {"PATH": path, "HOME": folder, "XDG_RUNTIME_DIR": folder,
                   "PULSE_SERVER": "unix:" + os.path.join(folder, "no-pulse"),
                   "JACK_DEFAULT_SERVER": f"quorv-none-{os.getpid()}",
                   "ALSA_CONFIG_PATH": os.path.join(folder, "no-alsa.conf")}
            listed = subprocess.run([args.binary, "--list-inputs"], env=env,
                                    capture_output=True, text=True, timeout=30)
            expect.equal(reason in listed.stderr, True, f"PATH={path}: {listed.stderr!r}")
    expect.done()


@case
def jack_server_quits_during_a_capture(args):
    with JackServer(args.jack_tone) as jack:
        with start(args, "jack-quits", env=jack.variables) as pane:
            open_main_menu(pane)
            pane.send("1")
            pane.wait_for(shows_text(PROMPT_E6), "a card on JACK")
            def screen():
                return [[(c.char, c.pc_attribute()) for c in row] for row in pane.cells()]
            before = screen()
            jack.stop()
            time.sleep(1.5)
            expect = Expect()
            changed = [f"row {n}: {''.join(char for char, _ in row)!r}"
                       for n, (row, old) in enumerate(zip(screen(), before), start=1)
                       if row != old]
            expect.equal(changed, [], "the screen as it was")
            key_back_to_the_menu(pane)
            exit_with_zero(pane, expect)
            expect.done(pane)


def main():
    return run_main(__doc__, CASES, {"--binary": "the quorvantelbrix executable",
                                     "--jack-tone": "the JACK tone client"}, tmux=True)


if __name__ == "__main__":
    sys.exit(main())
