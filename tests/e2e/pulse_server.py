"""A private PulseAudio server with no hardware, for the real binary's live input.

A null sink is the default sink and its monitor the default source, so what is played into
the server is what the tuner's default capture device hears. A silent null source looped into
the sink keeps it rendering in small blocks. Everything lives in a temporary folder, on a
socket of its own: a user's own sound server is never touched, and the server is stopped by
its PID.
"""

import os
import signal

from e2e_cases import unix_socket_path
from server_process import (PrivateServer, end_process, play, require_programs, run_program,
                            socket_answers, start_server)

SINK = "quorvsink"
POLL_S = 0.01
LOOPBACK_LATENCY_MS = 5


class PulseServer(PrivateServer):
    def __init__(self, sine_source_hz=None):
        """With `sine_source_hz` (whole Hz), the server's own test source (module-sine-source,
        which delivers in blocks of 2 s) plays that tone and is the default source."""
        require_programs("pulseaudio", "pactl", "paplay")
        super().__init__("pulse-")
        self.socket = unix_socket_path(os.path.join(self.folder, "native"))  # the clients'
        # The harness's own, while the server is made ready: the clients' socket is opened last,
        # by start, so that a client that finds the server finds its sink and default source
        # there, delivering.
        self.setup_socket = unix_socket_path(os.path.join(self.folder, "setup"))
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(runtime, mode=0o700)
        os.makedirs(os.path.join(self.folder, "config"))
        with open(os.path.join(self.folder, "server.pa"), "w") as config:
            config.write(
                "load-module module-native-protocol-unix auth-anonymous=1 "
                f"socket={self.setup_socket}\n"
                f"load-module module-null-sink sink_name={SINK} rate=48000\n"
                "load-module module-null-source source_name=quiet rate=48000\n"
                f"load-module module-loopback source=quiet sink={SINK} "
                f"latency_msec={LOOPBACK_LATENCY_MS}\n"
                f"set-default-sink {SINK}\n")
            if sine_source_hz is None:
                config.write(f"set-default-source {SINK}.monitor\n")
            else:
                config.write(f"load-module module-sine-source source_name=sine rate=48000 "
                             f"frequency={sine_source_hz}\n"
                             "set-default-source sine\n")
        # A client must never start a server of its own, above all once this one is killed.
        with open(os.path.join(self.folder, "client.conf"), "w") as client:
            client.write("autospawn = no\n")
        # What a client of this server needs in its environment; self.env is the whole of it.
        self.variables = {
            "PULSE_SERVER": f"unix:{self.socket}",
            "PULSE_CLIENTCONFIG": os.path.join(self.folder, "client.conf"),
            "PULSE_RUNTIME_PATH": runtime,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "HOME": self.folder,
            # No PipeWire for the default to find first: none runs in the private folder.
            "PIPEWIRE_RUNTIME_DIR": runtime,
            "PIPEWIRE_REMOTE": None,
            "PULSE_SOURCE": None,
            "PULSE_SINK": None,
        }
        self.env = {k: v for k, v in os.environ.items() if k not in self.variables}
        self.env.update({k: v for k, v in self.variables.items() if v is not None})
        self.process = None

    def start(self):
        # -n: no default script; no daemon, no pid file, no idle exit. As root it runs as an
        # ordinary per-user server (with a warning), not the system-wide one.
        self.process = start_server(
            ["pulseaudio", "-n", "-F", os.path.join(self.folder, "server.pa"),
             "--daemonize=no", "--system=no", "--use-pid-file=no", "--exit-idle-time=-1",
             "--disallow-exit", "--realtime=no", "--high-priority=no", "--log-target=stderr"],
            self.folder, self.env, lambda: socket_answers(self.setup_socket), POLL_S)
        setup = ["pactl", "-s", f"unix:{self.setup_socket}"]
        # A fresh null sink's monitor delivers nothing until the sink has been suspended once.
        for state in ("1", "0"):
            run_program(setup + ["suspend-sink", SINK, state], env=self.env, check=True,
                        capture_output=True, timeout=10)
        run_program(setup + ["load-module", "module-native-protocol-unix", "auth-anonymous=1",
                             f"socket={self.socket}"], env=self.env, check=True,
                    capture_output=True, timeout=10)
        return self

    def stop(self, signo=signal.SIGTERM):
        if self.process is None:
            return
        end_process(self.process, signo)
        self.process = None
        # A killed server leaves its sockets behind; the next one binds afresh.
        for socket in (self.socket, self.setup_socket):
            if os.path.exists(socket):
                os.unlink(socket)

    def pause(self):
        """Stops the server where it stands (SIGSTOP): it keeps its socket, answers nothing."""
        self.process.send_signal(signal.SIGSTOP)

    def resume(self):
        self.process.send_signal(signal.SIGCONT)

    def play(self, wav_path):
        """Starts playing a file into the server; returns the player's process."""
        return play(self.env, wav_path)
