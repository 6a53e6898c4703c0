"""A private JACK server (jackd1, dummy driver) for the real binary's live input.

The server runs under a name of its own (JACK_DEFAULT_SERVER) with a private HOME and runtime
folder, so a user's JACK server is never touched; it is stopped by its PID. `play_tone` starts
the test client that plays a tone on an output port and connects it to every capture client
that listens (the tuner's input port among them), as a patchbay would; `play_source` starts it
as a source of several ports, one pitch each, for the tuner to connect from.
"""

import os
import signal
import subprocess

from e2e_cases import Skipped
from server_process import (PrivateServer, end_process, remove_when_this_process_ends,
                            require_programs, server_program, start_server, wait_until_up)

RATE_HZ = 48000
PERIOD_FRAMES = 1024
POLL_S = 0.05
# What jackd says when it could not start now but may once others have gone: jack1's
# machine-wide table of a few servers is full, or another jackd made or removed the shared
# folder (/dev/shm/jack-UID) between its look and its mkdir, which jack1 does not redo. With
# the suite's cases side by side either happens, and the server is started again.
STARTS_LATER = (b"too many servers already active", b"cannot create /dev/shm/jack")
# jackd ends with its case by SIGTERM, not SIGKILL: killed, it leaves its entry in jack1's
# machine-wide table of a few servers (System V shared memory), and enough such entries refuse
# every later server with "too many servers already active". A case that stops jackd with
# SIGSTOP (pause) has it go on before the end: send_end sends SIGCONT first.
ENDS_WITH_THE_TEST = signal.SIGTERM


def jack1_shared_folder():
    """Where jack1 (its tmpdir is built in) keeps the folders of this user's servers."""
    return f"/dev/shm/jack-{os.getuid()}"


def jack1_server_folder(name):
    """Where jack1 keeps the sockets of the server `name`."""
    return f"{jack1_shared_folder()}/{name}"


class JackServer(PrivateServer):
    def __init__(self, tone_client, period_frames=PERIOD_FRAMES, capture_ports=2):
        require_programs("jackd")
        if tone_client in (None, "", "none"):
            raise Skipped("no JACK test client was built: JACK's development package is not "
                          "installed (apt-get install libjack-dev)")
        self.tone_client = tone_client
        self.period_frames = period_frames
        self.capture_ports = capture_ports
        super().__init__("jack-")
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.name = f"quorv{os.getpid()}"
        # jackd keeps its server's sockets in jack1's shared folder and removes them when it is
        # stopped; one killed outright (a case killed at its timeout, a start given up) leaves
        # them. The shared folder goes too once no server is left in it, as the last jackd to
        # stop removes it: a jackd that finds its own folder removed first leaves it standing.
        remove_when_this_process_ends(jack1_server_folder(self.name), jack1_shared_folder())
        self.variables = {
            "JACK_DEFAULT_SERVER": self.name,
            "JACK_NO_START_SERVER": "1",
            "HOME": self.folder,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            # No PipeWire for the default to find first: none runs in the private folder.
            "PIPEWIRE_RUNTIME_DIR": runtime,
            # No PulseAudio for the default to find first: an unreachable one.
            "PULSE_SERVER": "unix:" + os.path.join(self.folder, "no-pulse"),
            # jack1's libjack runs `jackd -l` to find the server's folder, and the tuner says
            # JACK is not installed without a jackd on its PATH: the one found is put first.
            "PATH": os.pathsep.join([os.path.dirname(server_program("jackd")),
                                     os.environ.get("PATH", os.defpath)]),
        }
        self.env = dict(os.environ)
        self.env.update(self.variables)
        self.process = None

    def start(self):
        self.process = start_server(
            ["jackd", "--no-realtime", "-n", self.name, "-d", "dummy", "-r", str(RATE_HZ),
             "-p", str(self.period_frames), "-C", str(self.capture_ports), "-P", "2"],
            self.folder, self.env, self._answers, POLL_S, retryable=STARTS_LATER,
            death_signal=ENDS_WITH_THE_TEST)
        return self

    def stop(self, signo=signal.SIGTERM):
        if self.process is None:
            return
        end_process(self.process, signo)
        self.process = None

    def pause(self):
        """Stops the server where it stands (SIGSTOP): it keeps its sockets, answers nothing."""
        self.process.send_signal(signal.SIGSTOP)

    def resume(self):
        self.process.send_signal(signal.SIGCONT)

    def play_tone(self, hz, seconds):
        """Starts the test client playing `hz` for `seconds`; returns its process."""
        return subprocess.Popen([self.tone_client, "play", str(hz), str(seconds)], env=self.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def play_source(self, seconds, *hz):
        """Starts the test client as the source "quorv_src", port out_N playing hz[N-1] (0 for
        silence), and waits until its ports are there; returns its process."""
        source = subprocess.Popen([self.tone_client, "source", str(seconds), *map(str, hz)],
                                  env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until_up(lambda: self._has_port(f"quorv_src:out_{len(hz)}"), [source],
                      "jack_tone source", self.folder, source.kill, POLL_S)
        return source

    def ports(self):
        """The names of every port the server has."""
        listed = subprocess.run([self.tone_client, "ports"], env=self.env, capture_output=True,
                                text=True, timeout=10, check=True)
        return listed.stdout.splitlines()

    def _has_port(self, name):
        probe = subprocess.run([self.tone_client, "check", name], env=self.env,
                               capture_output=True, timeout=10)
        return probe.returncode == 0

    def _answers(self):
        probe = subprocess.run([self.tone_client, "check"], env=self.env, capture_output=True,
                               timeout=10)
        return probe.returncode == 0
