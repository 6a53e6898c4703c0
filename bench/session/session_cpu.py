"""CPU use of the whole tuner process in the real-time clock, and the time from a pluck to its
verdict, measured on the real binary in a pseudo-terminal of 80x25.

Phases are told apart by what the tuner draws: the prompt (waiting for a pluck), "Sampling in
progress" (a capture), the verdict (its 2 seconds). CPU is the sum of every thread's time on
a processor (/proc/PID/task/*/schedstat, in ns) between two moments; a figure is the median of
several runs, as a percentage of one core.

Inputs: a tone and a silent file (the machine paced by the wall clock), and the default
capture device of a private PulseAudio server (the machine paced by the audio), into which a
recorded pluck is played.

    session_cpu.py BINARY [RUNS]
"""

import os
import re
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from pulse_server import PulseServer  # noqa: E402

PLUCK = os.path.join(HERE, "..", "..", "tests", "data", "pluck_e6.wav")
PLUCK_ONSET_S = 0.8  # the recording's quiet lead-in
TONE_ONSET_AFTER_PROMPT_S = 0.75  # the tone is plucked 0.75 s after the card's reset
PLUCK_WAIT_S = 5.0
CAPTURE_S = 8192 * 290 / 1193180
ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b[=>78]|[\x0e\x0f]")


class Tuner:
    """The binary on a pseudo-terminal; what it draws is kept with the time it arrived."""

    def __init__(self, binary, options, env=None):
        master, slave = os.openpty()
        import fcntl
        import termios
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        environment = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
        for name, value in (env or {}).items():
            if value is None:
                environment.pop(name, None)
            else:
                environment[name] = value
        self.process = subprocess.Popen([binary, *options], stdin=slave, stdout=slave,
                                        stderr=slave, env=environment, start_new_session=True,
                                        close_fds=True)
        os.close(slave)
        self.master = master
        self.text = b""
        self.arrivals = []  # (time, length of text so far)
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            now = time.monotonic()
            with self.lock:
                self.text += ESCAPES.sub(b" ", chunk)
                self.arrivals.append((now, len(self.text)))

    def wait_for(self, words, after=0, timeout_s=20.0):
        """The time `words` was first drawn after text position `after`, and its position."""
        limit = time.monotonic() + timeout_s
        pattern = re.compile(rb"\s+".join(re.escape(w.encode()) for w in words.split()))
        while time.monotonic() < limit:
            with self.lock:
                found = pattern.search(self.text, after)
                if found:
                    for when, length in self.arrivals:
                        if length >= found.end():
                            return when, found.end()
            time.sleep(0.002)
        raise TimeoutError(f"the tuner never drew {words!r}")

    def send(self, keys):
        os.write(self.master, keys.encode())

    def cpu_ns(self):
        total = 0
        task_dir = f"/proc/{self.process.pid}/task"
        for task in os.listdir(task_dir):
            try:
                with open(f"{task_dir}/{task}/schedstat") as stat:
                    total += int(stat.read().split()[0])
            except OSError:
                pass
        return total

    def close(self):
        self.send("0")
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.master)


def percent(cpu_ns, wall_s):
    return 100.0 * cpu_ns / 1e9 / wall_s


def measure_cpu(tuner, seconds):
    start_cpu, start = tuner.cpu_ns(), time.monotonic()
    time.sleep(seconds)
    return percent(tuner.cpu_ns() - start_cpu, time.monotonic() - start)


def open_session(tuner, deaf=False):
    """String 1 from the main menu; `deaf` first sets the noise level to 99, which no tone
    of the synthesizer's level leaves, so that the tuner waits for a pluck for ever."""
    tuner.wait_for("Guitar tuning program")
    tuner.send("x")
    _, at = tuner.wait_for("Main Menu")
    if deaf:
        tuner.send("7")
        _, at = tuner.wait_for("Configuration menu", at)
        tuner.send("2")
        _, at = tuner.wait_for("Available values are 0 - 99", at)
        tuner.send("99")
        # Only what changes is drawn: the menu's heading, back over the entry's.
        _, at = tuner.wait_for("Available options:", at)
        tuner.send("0")
        _, at = tuner.wait_for("Main Menu", at)
    tuner.send("1")
    return tuner.wait_for("Please pluck your E6 string", at)


def pluck_wait(binary, options, env=None, deaf=False):
    """CPU while the tuner polls the card and the keyboard for PLUCK_WAIT_S without a pluck."""
    tuner = Tuner(binary, options, env)
    try:
        open_session(tuner, deaf)
        time.sleep(0.6)  # past the half-second pause before listening
        return measure_cpu(tuner, PLUCK_WAIT_S)
    finally:
        tuner.close()


def session(binary, options, env=None, play=None):
    """One pluck to its verdict: CPU in each phase and the pluck-to-verdict time in ms."""
    tuner = Tuner(binary, options, env)
    try:
        prompt_at, position = open_session(tuner)
        cpu_prompt = tuner.cpu_ns()
        if play:
            played_at = time.monotonic()
            player = play()
            onset = played_at + PLUCK_ONSET_S
        else:
            player = None
            onset = prompt_at + TONE_ONSET_AFTER_PROMPT_S
        sampling_at, position = tuner.wait_for("Sampling in progress", position)
        cpu_sampling = tuner.cpu_ns()
        verdict_at, position = tuner.wait_for("Your tuning is", position)
        cpu_verdict = tuner.cpu_ns()
        menu_at, _ = tuner.wait_for("Main Menu", position)
        cpu_menu = tuner.cpu_ns()
        if player:
            player.kill()
            player.wait()
        return {
            "wait": percent(cpu_sampling - cpu_prompt, sampling_at - prompt_at),
            "capture": percent(cpu_verdict - cpu_sampling, verdict_at - sampling_at),
            "verdict": percent(cpu_menu - cpu_verdict, menu_at - verdict_at),
            "pluck_to_verdict_ms": 1000.0 * (verdict_at - onset),
            # "Sampling in progress" is drawn as the capture starts: what the verdict takes on
            # top of the capture's own 1.991 s, the analysis and the drawing included.
            "verdict_after_capture_ms": 1000.0 * (verdict_at - sampling_at - CAPTURE_S),
        }
    finally:
        tuner.close()


def silent_wav(path, seconds=30, rate=8000):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(b"\0\0" * (seconds * rate))


def report(name, values, label):
    print(f"{name}: {statistics.median(values):.2f} ({label}; median of {len(values)}: "
          + " ".join(f"{v:.2f}" for v in values) + ")")


def main():
    binary = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as folder:
        silence = os.path.join(folder, "silence.wav")
        silent_wav(silence)
        report("cpu_pluck_wait_percent",
               [pluck_wait(binary, ["--input", "tone:82.41"], deaf=True) for _ in range(runs)],
               "tone, noise level 99")
        report("cpu_pluck_wait_percent",
               [pluck_wait(binary, ["--input", silence]) for _ in range(runs)], "silent file")
        tone = [session(binary, ["--input", "tone:82.41"]) for _ in range(runs)]
        report("cpu_capture_percent", [r["capture"] for r in tone], "tone")
        for phase in ("wait", "capture", "verdict"):
            report("cpu_session_percent", [r[phase] for r in tone], f"tone, {phase}")
        report("pluck_to_verdict_ms", [r["pluck_to_verdict_ms"] for r in tone], "tone")
        report("verdict_after_capture_ms", [r["verdict_after_capture_ms"] for r in tone], "tone")
        with PulseServer() as server:
            report("cpu_pluck_wait_percent",
                   [pluck_wait(binary, [], server.variables) for _ in range(runs)], "live server")
            live = [session(binary, [], server.variables, lambda: server.play(PLUCK))
                    for _ in range(runs)]
        report("cpu_capture_percent", [r["capture"] for r in live], "live server")
        for phase in ("wait", "capture", "verdict"):
            report("cpu_session_percent", [r[phase] for r in live], f"live server, {phase}")
        report("pluck_to_verdict_ms", [r["pluck_to_verdict_ms"] for r in live], "live server")
        report("verdict_after_capture_ms", [r["verdict_after_capture_ms"] for r in live],
               "live server")


if __name__ == "__main__":
    main()
