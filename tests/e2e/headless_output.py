"""Runs `quorvantelbrix --headless` and reads what it prints back as screens.

A printed screen is a header line "--- S.mmm s" (machine time) and 25 lines of text. Owns the
run (no terminal: standard input from /dev/null unless keys are piped, TERM unset) and the
parsing, which refuses anything else on standard output. Knows nothing of the sessions.
"""

import os
import re
import subprocess
from dataclasses import dataclass

ROWS = 25
HEADER = re.compile(r"--- (\d+\.\d{3}) s")
RUN_LIMIT_S = 30


@dataclass
class Screen:
    time_s: str  # as printed: "2.806"
    lines: list  # 25 strings, trailing blanks trimmed

    def text_at(self, column, row, length):
        """The text of `length` cells from 1-based (column, row)."""
        line = self.lines[row - 1].ljust(column - 1 + length)
        return line[column - 1 : column - 1 + length]

    def shows(self, text):
        return any(text in line for line in self.lines)


@dataclass
class Run:
    status: int
    stdout: bytes
    stderr: str
    screens: list


def parse_screens(stdout):
    """The screens of `stdout`; AssertionError when it holds anything else."""
    text = stdout.decode("utf-8")
    if "\x1b" in text:
        raise AssertionError("an escape sequence on standard output: something drew on a tty")
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    screens = []
    i = 0
    while i < len(lines):
        header = HEADER.fullmatch(lines[i])
        if not header:
            raise AssertionError(f"line {i + 1} is no screen header: {lines[i]!r}")
        if i + ROWS >= len(lines):
            raise AssertionError(f"the screen at line {i + 1} has fewer than {ROWS} rows")
        screens.append(Screen(header.group(1), lines[i + 1 : i + 1 + ROWS]))
        i += 1 + ROWS
    return screens


def run_headless(binary, options, keys=None, stdin=None, mode="--headless"):
    """The binary with `mode` and `options`, `--keys keys` when given, `stdin` bytes piped."""
    argv = [binary, mode, *options]
    if keys is not None:
        argv += ["--keys", keys]
    env = {k: v for k, v in os.environ.items() if k != "TERM"}
    piped = {"input": stdin} if stdin is not None else {"stdin": subprocess.DEVNULL}
    result = subprocess.run(argv, capture_output=True, env=env, timeout=RUN_LIMIT_S, **piped)
    screens = parse_screens(result.stdout) if result.returncode != 2 else []
    return Run(result.returncode, result.stdout, result.stderr.decode(), screens)
