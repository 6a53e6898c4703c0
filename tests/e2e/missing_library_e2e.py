"""End-to-end: the real binary on a machine without one of its audio libraries.

Each case hides one library (libpipewire, libpulse, libjack, alsa-lib) from the binary: in a
private mount namespace (unshare, as root) the library's file has an empty file mounted over
it, so the loader finds it and cannot load it. `--version` and a headless run on a recording
work as they do with every library there, byte for byte, and `--list-inputs` says that the
hidden one's audio system is not installed. A machine where this cannot be done (not root, no
unshare, the library not there to hide) skips, saying why.
"""

import os
import shutil
import subprocess
import sys
import tempfile

from e2e_cases import Checks, Skipped, main as run_main, registry
from server_process import server_program

CASES, _ = registry()
DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
RUN_LIMIT_S = 30

# The driver's name in the device list, and the library the driver loads.
LIBRARIES = {
    "pipewire": "libpipewire-0.3.so.0",
    "pulse": "libpulse.so.0",
    "jack": "libjack.so.0",
    "alsa": "libasound.so.2",
}


def library_path(soname):
    """Where the loader finds `soname`, or None."""
    try:
        listed = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True,
                                timeout=RUN_LIMIT_S).stdout
    except (OSError, subprocess.SubprocessError):
        listed = ""
    for line in listed.splitlines():
        name, _, path = line.strip().partition(" => ")
        if name.split(" ")[0] == soname:
            return os.path.realpath(path.strip())
    return None


def hidden_run(library, argv, env):
    """`argv` run with `library` covered by an empty file; (status, stdout, stderr)."""
    script = 'mount --bind /dev/null "$1" && shift && exec "$@"'
    run = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script,
                          "sh", library, *argv], capture_output=True, env=env,
                         stdin=subprocess.DEVNULL, timeout=RUN_LIMIT_S)
    return run.returncode, run.stdout, run.stderr.decode(errors="replace")


def plain_run(argv, env):
    run = subprocess.run(argv, capture_output=True, env=env, stdin=subprocess.DEVNULL,
                         timeout=RUN_LIMIT_S)
    return run.returncode, run.stdout, run.stderr.decode(errors="replace")


def no_server_environment(folder):
    """No sound server anywhere: each audio system says why it offered nothing. A jackd on the
    PATH, where there is one, so that JACK with its library says its server is not running."""
    path = [os.defpath]
    jackd = server_program("jackd")
    if jackd is not None:
        path.insert(0, os.path.dirname(jackd))
    return {"PATH": os.pathsep.join(path), "HOME": folder, "XDG_RUNTIME_DIR": folder,
            "PIPEWIRE_RUNTIME_DIR": folder,
            "PULSE_SERVER": "unix:" + os.path.join(folder, "no-pulse"),
            "JACK_DEFAULT_SERVER": f"quorv-none-{os.getpid()}",
            "ALSA_CONFIG_PATH": os.path.join(folder, "no-alsa.conf")}


def can_hide():
    if os.geteuid() != 0:
        return "hiding a library needs root (a private mount namespace)"
    if shutil.which("unshare") is None:
        return "unshare is not installed (apt-get install util-linux)"
    probe = subprocess.run(["unshare", "--mount", "true"], capture_output=True, timeout=10)
    if probe.returncode != 0:
        return "this machine gives no private mount namespace: " + probe.stderr.decode().strip()
    return None


def hidden_library_case(api, soname):
    def run(args):
        if why := can_hide():
            raise Skipped(why)
        library = library_path(soname)
        if library is None:
            raise Skipped(f"{soname} is not installed here: nothing to hide")
        checks = Checks()
        folder = tempfile.mkdtemp(prefix="quorv-nolib-")
        try:
            env = no_server_environment(folder)
            recording = os.path.join(DATA_DIR, "pluck_e6.wav")
            for what, argv in [
                    ("--version", [args.binary, "--version"]),
                    ("a headless run on a recording",
                     [args.binary, "--headless", "--input", recording, "--keys", "x10"])]:
                hidden = hidden_run(library, argv, env)
                checks.equal(hidden, plain_run(argv, env),
                             f"{what} without {soname}: as with it")
                checks.equal(hidden[0], 0, f"{what} without {soname}: exit status")
            status, stdout, stderr = hidden_run(library, [args.binary, "--list-inputs"], env)
            said = stdout.decode(errors="replace") + stderr
            checks.equal(f"{api}: not installed" in said, True,
                         f"--list-inputs without {soname} names it ({said!r})")
            others = [name for name in LIBRARIES if name != api and name != "jack"]
            for other in others:
                checks.equal(f"{other}: not installed" in said, False,
                             f"--list-inputs without {soname}: {other} is there ({said!r})")
            checks.done()
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return run


for api_name, library_soname in LIBRARIES.items():
    CASES[f"without_{api_name}"] = hidden_library_case(api_name, library_soname)


def main():
    return run_main(__doc__, CASES, {"--binary": "the quorvantelbrix executable"})


if __name__ == "__main__":
    sys.exit(main())
