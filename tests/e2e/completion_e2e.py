"""The bash completion (dist/quorvantelbrix.bash-completion) in a real bash, in tmux: Tab
completes the options, the values they take, and the capture devices --list-inputs names,
their blanks escaped and their channels after "@" (bash's own word breaks: "=", ":", "@"). A
stand-in for the tuner lists the devices, so that the case needs no sound server.
"""

import os
import shutil
import stat
import sys
import tempfile

from e2e_cases import Checks, Skipped, main as run_main, registry
from tmux_pane import Pane

CASES, case = registry()

PROMPT = "$ "
DEVICES = """pulse: Monitor of Null Output (default)
alsa: hw:CARD=PCH,DEV=0
  @1 channel 1
  @2 channel 2
jack: system
(nothing from pipewire: no server running)
"""

# What is typed, the keys that follow it, and the line bash leaves at the prompt (or, for a
# double Tab, the words of the listing it shows).
COMPLETIONS = [
    ("quorvantelbrix --lis", ["Tab"], "quorvantelbrix --list-inputs ", "an option"),
    ("quorvantelbrix --inp", ["Tab"], "quorvantelbrix --input=", "an option that takes a value"),
    ("quorvantelbrix --input no", ["Tab"], "quorvantelbrix --input none ", "none"),
    ("quorvantelbrix --input=to", ["Tab"], "quorvantelbrix --input=tone:", "tone:, no blank"),
    ("quorvantelbrix --input device:pu", ["Tab"],
     "quorvantelbrix --input device:pulse:\\ Monitor\\ of\\ Null\\ Output ",
     "a device's name, its blanks escaped"),
    ("quorvantelbrix --input=device:PULSE:\\ mon", ["Tab"],
     "quorvantelbrix --input=device:PULSE:\\ Monitor\\ of\\ Null\\ Output ",
     "in any case"),
    ("quorvantelbrix --input device:alsa:\\ hw:CARD=PCH,DEV=0@", ["Tab", "Tab"], "1  2",
     "a device's channels"),
    ("quorvantelbrix --input device:j", ["Tab"], "quorvantelbrix --input device:jack:\\ system ",
     "a device after a multi-channel one"),
    ("quorvantelbrix --headless=", ["Tab", "Tab"], "cells last lines", "the headless modes"),
    ("quorvantelbrix --card-port 26", ["Tab"], "quorvantelbrix --card-port 260 ", "a port"),
]


@case
def tab_completes_options_values_and_devices(args):
    if shutil.which("bash") is None:
        raise Skipped("bash is not installed")
    folder = tempfile.mkdtemp(prefix="quorv-complete-")
    try:
        stand_in = os.path.join(folder, "quorvantelbrix")
        with open(stand_in, "w") as program:
            program.write("#!/bin/sh\ncat <<'EOF'\n" + DEVICES + "EOF\n")
        os.chmod(stand_in, stat.S_IRWXU)
        completion = os.path.join(args.source, "dist", "quorvantelbrix.bash-completion")
        command = (f"cd {folder} && env PATH={folder}:/usr/bin:/bin PS1='{PROMPT}' "
                   "bash --norc --noprofile")
        checks = Checks()
        with Pane("complete", ["sh", "-c", command], 120, 20, tmux=args.tmux) as pane:
            pane.wait_for(lambda p: p.text()[0].startswith(PROMPT.rstrip()), "bash's prompt")
            pane.send(f"source '{completion}'", "Enter")
            for typed, keys, expected, what in COMPLETIONS:
                pane.send("C-l")
                pane.wait_for(lambda p: p.text()[0].rstrip() == PROMPT.rstrip(), "a clear screen")
                pane.send_bytes(typed.encode())
                pane.send(*keys)
                try:
                    pane.wait_for(lambda p: any(row.rstrip() == (PROMPT + expected).rstrip()
                                                or row.split() == expected.split()
                                                for row in p.text()), what, timeout=5)
                except AssertionError as failure:
                    checks.failures.append(f"{what}: {failure}")
                pane.send("C-u")
        checks.done()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    return run_main(__doc__, CASES, {"--source": "the source tree"}, tmux=True)


if __name__ == "__main__":
    sys.exit(main())
