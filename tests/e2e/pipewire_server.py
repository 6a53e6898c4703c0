"""A private PipeWire stack with no hardware, for the real binary's live input.

pipewire, wireplumber and pipewire-pulse run under a D-Bus session bus of their own, with
every runtime, configuration, state and home folder in a temporary folder. WirePlumber loads
no device monitor (no ALSA, camera or Bluetooth); a null sink is the default sink and, with no
source in the graph, its monitor is the default source, so what is played into the server is
what the tuner's default capture device hears. Clients speak to pipewire-pulse on its own
socket; a user's own servers are never touched, and every process is stopped by its PID.

The interface is PulseServer's (start, stop, env, variables, play), plus what the tests of a
server that misbehaves need: pause and resume (SIGSTOP and SIGCONT of the server's
processes) and the recording streams the server lists for a client.
"""

import os
import signal

from e2e_cases import unix_socket_path
from recording_streams import recording_streams
from server_process import (PrivateServer, end_process, play, require_programs, run_program,
                            send_end, socket_answers, spawn_logged, wait_or_kill,
                            wait_until_up)

SINK = "quorvsink"
SINK_DESCRIPTION = "Quorvantelbrix test sink"
POLL_S = 0.01
PACTL_LIMIT_S = 10

# The null sink in the graph from the start: a node that drives itself at the graph's rate.
PIPEWIRE_DROP_IN = f"""
context.objects = [
    {{ factory = adapter
        args = {{
            factory.name     = support.null-audio-sink
            node.name        = {SINK}
            node.description = "{SINK_DESCRIPTION}"
            media.class      = Audio/Sink
            audio.position   = [ FL FR ]
            monitor.channel-volumes = true
        }}
    }}
]
"""

# WirePlumber's main script without its device monitors; the rest as Debian ships it.
WIREPLUMBER_MAIN = """
load_module("metadata")
default_access.enable()
device_defaults.enable()
stream_defaults.enable()
load_script("intended-roles.lua")
load_script("suspend-node.lua")
"""


class PipeWireServer(PrivateServer):
    def __init__(self):
        require_programs("dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse", "pactl",
                         "paplay")
        # Short names: the pulse socket's path, runtime/pulse/native, must fit a Unix socket.
        super().__init__("pw-")
        runtime = os.path.join(self.folder, "r")
        config = os.path.join(self.folder, "config")
        os.makedirs(runtime, mode=0o700)
        os.makedirs(os.path.join(config, "pipewire", "pipewire.conf.d"))
        os.makedirs(os.path.join(config, "wireplumber", "main.lua.d"))
        os.makedirs(os.path.join(config, "wireplumber", "bluetooth.lua.d"))
        with open(os.path.join(config, "pipewire", "pipewire.conf.d", "quorv.conf"), "w") as f:
            f.write(PIPEWIRE_DROP_IN)
        # Same names as Debian's files, so these replace them rather than add to them.
        with open(os.path.join(config, "wireplumber", "main.lua.d", "90-enable-all.lua"),
                  "w") as f:
            f.write(WIREPLUMBER_MAIN)
        with open(os.path.join(config, "wireplumber", "bluetooth.lua.d", "90-enable-all.lua"),
                  "w") as f:
            f.write("-- no Bluetooth on a test server\n")
        pulse_runtime = os.path.join(runtime, "pulse")
        self.socket = unix_socket_path(os.path.join(pulse_runtime, "native"))
        self.bus = unix_socket_path(os.path.join(self.folder, "bus"))
        self.daemon_socket = unix_socket_path(os.path.join(runtime, "pipewire-0"))
        with open(os.path.join(self.folder, "client.conf"), "w") as client:
            client.write("autospawn = no\n")
        # What a client of this server needs in its environment; self.env is the whole of it.
        self.variables = {
            "PULSE_SERVER": f"unix:{self.socket}",
            "PULSE_CLIENTCONFIG": os.path.join(self.folder, "client.conf"),
            "PULSE_RUNTIME_PATH": pulse_runtime,
            "XDG_RUNTIME_DIR": runtime,
            "PIPEWIRE_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": config,
            "XDG_STATE_HOME": os.path.join(self.folder, "state"),
            "XDG_DATA_HOME": os.path.join(self.folder, "data"),
            "HOME": self.folder,
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.bus}",
            "PIPEWIRE_REMOTE": None,
            "PULSE_SOURCE": None,
            "PULSE_SINK": None,
        }
        self.env = {k: v for k, v in os.environ.items() if k not in self.variables}
        self.env.update({k: v for k, v in self.variables.items() if v is not None})
        self.dbus = None
        self.processes = []  # pipewire, wireplumber, pipewire-pulse, in the order started

    def start(self):
        """Starts the bus (once) and the three servers; returns when the default source
        delivers through pipewire-pulse."""
        if self.dbus is None:
            self.dbus = spawn_logged(
                ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--nosyslog",
                 f"--address=unix:path={self.bus}"], self.folder, self.env)
            self._wait_for(lambda: os.path.exists(self.bus), "dbus-daemon")
        # Its clients once the daemon answers: started with it, a client that finds no daemon
        # yet may quit, as no socket activation holds it here.
        for program in ("pipewire", "wireplumber", "pipewire-pulse"):
            self.processes.append(spawn_logged([program], self.folder, self.env))
            if program == "pipewire":
                self._wait_for(lambda: socket_answers(self.daemon_socket), "pipewire")
        self._wait_for(lambda: socket_answers(self.socket), "pipewire-pulse")
        self._wait_for(self._default_source_ready, "the default source")
        return self

    def stop(self, signo=signal.SIGTERM):
        """Stops the three servers (the bus lives until the end)."""
        for process in reversed(self.processes):
            send_end(process, signo)
        for process in reversed(self.processes):
            wait_or_kill(process)
        self.processes = []
        if os.path.exists(self.socket):
            os.unlink(self.socket)

    def pause(self):
        """Stops the servers where they stand (SIGSTOP): they keep their sockets and answer
        nothing until resumed."""
        for process in self.processes:
            process.send_signal(signal.SIGSTOP)

    def resume(self):
        for process in self.processes:
            process.send_signal(signal.SIGCONT)

    def pids(self):
        return [process.pid for process in self.processes]

    def recording_streams(self, pid=None):
        """The recording streams the server lists, of the process `pid` or of anyone."""
        return recording_streams(self.env, pid)

    def play(self, wav_path):
        """Starts playing a file into the server; returns the player's process."""
        return play(self.env, wav_path)

    def _wait_for(self, ready, what):
        wait_until_up(ready, self.processes + [self.dbus], what, self.folder, self.close, POLL_S)

    def _default_source_ready(self):
        # WirePlumber picks the defaults a moment after the sink appears.
        info = run_program(["pactl", "info"], env=self.env, capture_output=True, text=True,
                              timeout=PACTL_LIMIT_S)
        return f"Default Source: {SINK}.monitor" in info.stdout

    def close(self):
        self.stop()
        if self.dbus is not None:
            end_process(self.dbus)
            self.dbus = None
