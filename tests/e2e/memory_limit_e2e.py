"""The real quorvantelbrix under a limit of its address space (ulimit -v), across the limits
where memory runs out while it starts: copying its arguments, parsing its options, preparing
its input, starting curses, allocating its sample buffers.

Every run must end in one of the ways a user can make sense of: normally; with the run-time
error 203 ("Runtime error 203 at ...", status 203); with the line that says the terminal could
not start for lack of memory (status 203); or, below the least the program needs to be
loaded at all, with the dynamic loader's or the C library's own message (status 127). Never an abort
("terminate called", status 134) nor a message that blames something else. The limits are
found on the binary at hand, since they differ with the build and the libraries.
"""

import argparse
import fcntl
import os
import pty
import resource
import select
import struct
import subprocess
import sys
import termios
import time

FAREWELL = b"Thank you for using Quorvantelbrix !"
RUNTIME_ERROR = "Runtime error 203 at "
TERMINAL_MEMORY = "quorvantelbrix: not enough memory to start the terminal"
# What the dynamic loader and the C library say when they cannot set the process up, before
# any of the program runs.
LOADER_SAYS = ("error while loading shared libraries", "cannot allocate TLS data structures",
               "Fatal glibc error: cannot allocate memory")
HEAP_OVERFLOW = 203
LOADER_FAILED = 127

KB = 1024
SEARCH_LOW_KB = 1024
SEARCH_HIGH_KB = 4 * 1024 * 1024
STEP_KB = 16
BELOW_KB = 256   # scanned below the least that runs --version
ABOVE_KB = 512   # and above the least that runs a whole session
RUN_TIMEOUT_S = 20
SKIPPED = 77  # ctest's SKIP_RETURN_CODE for this test

DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def limited(limit_kb):
    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (limit_kb * KB, limit_kb * KB))
    return apply


def run_plain(binary, options, limit_kb):
    """Status, what it wrote on stderr, whether it ended normally."""
    result = subprocess.run([binary, *options], stdin=subprocess.DEVNULL, capture_output=True,
                            preexec_fn=limited(limit_kb), timeout=RUN_TIMEOUT_S)
    return result.returncode, result.stderr.decode(errors="replace"), FAREWELL in result.stdout


def run_in_terminal(binary, options, limit_kb):
    """The same in a terminal of its own: a key at the splash screen, 0 at the main menu."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    process = subprocess.Popen([binary, *options], stdin=slave, stdout=slave, stderr=slave,
                               start_new_session=True, preexec_fn=limited(limit_kb),
                               env=dict(os.environ, TERM="xterm", LANG="C.UTF-8"))
    os.close(slave)
    shown = b""
    typed = []
    deadline = time.monotonic() + RUN_TIMEOUT_S
    try:
        while time.monotonic() < deadline:
            if select.select([master], [], [], 0.05)[0]:
                try:
                    chunk = os.read(master, 65536)
                except OSError:  # the program has ended and closed its side
                    chunk = b""
                if not chunk and process.poll() is not None:
                    break
                shown += chunk
            elif process.poll() is not None:
                break
            for seen, key in ((b"Sound Blaster", b"x"), (b"Main Menu", b"0")):
                if seen in shown and key not in typed:
                    os.write(master, key)
                    typed.append(key)
        status = process.wait(RUN_TIMEOUT_S)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(master)
    # What stays on the terminal's normal screen once the program left its alternate one.
    text = shown.rsplit(b"\x1b[?1049l", 1)[-1].decode(errors="replace")
    return status, text, FAREWELL in shown


def verdict(status, text, normal):
    """None for an ending a user can make sense of, else what is wrong with it."""
    lines = [line.strip() for line in text.replace("\r", "").splitlines() if line.strip()]
    if status == 0 and normal:
        return None
    if status == HEAP_OVERFLOW and any(
            line.startswith(RUNTIME_ERROR) or line == TERMINAL_MEMORY for line in lines):
        return None
    if status == LOADER_FAILED and any(says in text for says in LOADER_SAYS):
        return None
    return f"status {status}, saying {lines[-3:]}"


def least_limit(runs_at):
    """The least limit in KB at which runs_at(limit) is true, by bisection."""
    low, high = SEARCH_LOW_KB, SEARCH_HIGH_KB
    while high - low > STEP_KB:
        middle = (low + high) // 2
        if runs_at(middle):
            high = middle
        else:
            low = middle
    return high


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--sanitized", action="store_true",
                        help="the binary is built with AddressSanitizer, which cannot run under "
                             "an address-space limit: skip")
    args = parser.parse_args()
    if args.sanitized:
        print("skipped: a sanitizer build reserves more address space than any limit allows")
        return SKIPPED
    binary = os.path.abspath(args.binary)
    pluck = os.path.join(DATA_DIR, "pluck_e6.wav")
    scenarios = [
        ("headless, no card", run_plain, ["--headless=last", "--input", "none", "--keys", "x0"]),
        ("headless, a file tuned", run_plain,
         ["--headless=last", "--input", pluck, "--keys", "x10"]),
        ("terminal, no card", run_in_terminal, ["--input", "none"]),
    ]
    loads = least_limit(lambda kb: run_plain(binary, ["--version"], kb)[0] == 0)
    failures = []
    endings = {}
    for what, run, options in scenarios:
        whole = least_limit(lambda kb: run(binary, options, kb)[2])
        if whole >= SEARCH_HIGH_KB:
            failures.append(f"{what}: never ends normally, even with {SEARCH_HIGH_KB} KB")
            continue
        for limit_kb in range(max(SEARCH_LOW_KB, loads - BELOW_KB), whole + ABOVE_KB, STEP_KB):
            status, text, normal = run(binary, options, limit_kb)
            endings[status] = endings.get(status, 0) + 1
            wrong = verdict(status, text, normal)
            if wrong:
                failures.append(f"{what} at {limit_kb} KB: {wrong}")
        print(f"{what}: scanned {max(SEARCH_LOW_KB, loads - BELOW_KB)} to "
              f"{whole + ABOVE_KB} KB (loads from {loads} KB, whole from {whole} KB)")
    print(f"endings by status: {dict(sorted(endings.items()))}")
    if HEAP_OVERFLOW not in endings:
        failures.append("no limit made memory run out while the program started: the scan "
                        "missed what it is for")
    if failures:
        print("FAILED\n" + "\n".join(failures), file=sys.stderr)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
