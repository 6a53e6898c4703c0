"""A private JACK server (jackd1, dummy driver) for the real binary's live input.

The server runs under a name of its own (JACK_DEFAULT_SERVER) with a private HOME and runtime
folder, so a user's JACK server is never touched; it is stopped by its PID. `play_tone` starts
the test client that plays a tone on an output port and connects it to every capture client
that listens (the tuner's input port among them), as a patchbay would.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time

RATE_HZ = 48000
PERIOD_FRAMES = 1024
START_LIMIT_S = 10.0
STOP_LIMIT_S = 5.0
POLL_S = 0.05


class JackServer:
    def __init__(self, tone_client):
        self.tone_client = tone_client
        self.folder = tempfile.mkdtemp(prefix="quorv-jack-")
        runtime = os.path.join(self.folder, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.name = f"quorv{os.getpid()}"
        self.variables = {
            "JACK_DEFAULT_SERVER": self.name,
            "JACK_NO_START_SERVER": "1",
            "HOME": self.folder,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            # No PulseAudio for the default to find first: an unreachable one.
            "PULSE_SERVER": "unix:" + os.path.join(self.folder, "no-pulse"),
        }
        self.env = dict(os.environ)
        self.env.update(self.variables)
        self.process = None

    def available(self):
        return shutil.which("jackd") is not None

    def start(self):
        log = open(os.path.join(self.folder, "server.log"), "ab")
        self.process = subprocess.Popen(
            ["jackd", "--no-realtime", "-n", self.name, "-d", "dummy", "-r", str(RATE_HZ),
             "-p", str(PERIOD_FRAMES), "-C", "2", "-P", "2"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log, env=self.env)
        limit = time.monotonic() + START_LIMIT_S
        while not self._answers():
            if self.process.poll() is not None or time.monotonic() > limit:
                self.stop(signal.SIGKILL)
                raise RuntimeError("jackd did not come up:\n" + self.log_tail())
            time.sleep(POLL_S)
        return self

    def stop(self, signo=signal.SIGTERM):
        if self.process is None:
            return
        self.process.send_signal(signo)
        try:
            self.process.wait(STOP_LIMIT_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process = None

    def play_tone(self, hz, seconds):
        """Starts the test client playing `hz` for `seconds`; returns its process."""
        return subprocess.Popen([self.tone_client, "play", str(hz), str(seconds)], env=self.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def log_tail(self, chars=600):
        with open(os.path.join(self.folder, "server.log"), "rb") as log:
            return log.read().decode(errors="replace")[-chars:]

    def _answers(self):
        probe = subprocess.run([self.tone_client, "check"], env=self.env, capture_output=True,
                               timeout=10)
        return probe.returncode == 0

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)
