#!/usr/bin/env python3
"""The include graph of the tree, folder by folder, and the check that it runs downhill.

Without options: prints every include from one folder into another, with how many there are.
With --check: fails (exit 1), naming each offending include, when a file includes something on
its own floor or above it, when a file of the board (board/) includes one of the host (host/),
when the program includes a part of the host it must not see, or when a file sits in no floor
of the table below. The tests (tests/, bench/) are not looked at:
a test may include whatever it tests.

A floor may include only floors below it, so no two folders can include each other, save in
board/: it keeps several floors of the board side by side in one folder (the clock at the
bottom, power-on at the top), so the table places its files one by one, by name, and the
loops it looks for are loops between those units.
"""

import argparse
import os
import re
import signal
import sys

# The house, from the bottom up. Units on one floor are siblings and never include each other.
FLOORS = [
    # The virtual PC, assembled in one direction.
    ["board/clock"],
    ["board/frontend"],  # the hooks the machine calls on whatever front end shows it
    ["board/cpu", "board/memory", "board/keyboard"],
    # Machine time spent by an operation: the costs, the busy loop, the front end's service.
    # It sits above the processor because the time it spends takes interrupts at their own
    # machine time, and the processor spends none.
    ["board/spend"],
    # A port access ends by taking the interrupts it raised; video memory is memory.
    ["board/port_bus", "board/video"],
    ["board/devices"],
    ["board/wiring", "board/bios"],
    ["board/machine"],  # power-on (wiring, then the BIOS), run, halt
    # The host, beside the board: UTF-8 read and written, then how a message shows a value it
    # echoes from outside.
    ["host/utf8"],
    ["host/quoted"],
    # What paces the machine: ticks against a count at a rate, the wall's and the audio's time
    # base, the pacer a real-time front end waits on.
    ["host/pacing"],
    # The host's edge of the machine: the card's input sources (what the audio threads and the
    # machine share, with the file and tone sources; the drivers, on the libraries' threads
    # and their workers; the live input, on the machine's), then the front ends.
    ["host/audio"],
    ["host/audio/drivers"],
    ["host/audio/live"],
    # What the front ends share: code page 437, the PC's keys, the key event and decoder, a
    # screen row as text, the screen read as lines, the key input, the signal pipe,
    # the one loop of a person's terminal.
    ["host/frontends/shared"],
    # The front ends, none of which includes another: the terminal, --lines, --headless, the
    # browser tab's (the web build's alone).
    ["host/frontends/terminal", "host/frontends/lines", "host/frontends/headless",
     "host/frontends/web"],
    # The program, on the machine: its run-time library at the bottom.
    ["runtime"],
    ["state", "screens"],
    ["spectrum"],
    ["soundcard"],  # the sampler fills spectrum's sample buffers
    ["tuning"],
    ["tuning/session"],
    ["shell"],
    # The host program: options, the card's input chosen from them, power-on, the front end.
    ["app"],
]

BOARD = "board"
HOST = "host"

PROGRAM = {"runtime", "state", "screens", "spectrum", "soundcard", "tuning", "tuning/session",
           "shell"}
# What the program sees of the machine: what a DOS program calls. Never the devices, the
# wiring, the host's audio or a front end.
PROGRAM_SEES = {"board/clock", "board/spend", "board/cpu", "board/port_bus", "board/memory",
                "board/video", "board/keyboard", "board/bios", "board/machine"}

# Known, to be removed: includes that do not yet run downhill, each (file, what it includes).
# Only these pass; a new one fails even between the same two units. Take an entry out with the
# include it names.
KNOWN_UPWARD = set()  # none left: every include runs downhill

UNIT_FLOOR = {unit: floor for floor, units in enumerate(FLOORS) for unit in units}
SOURCE_SUFFIXES = (".cpp", ".h")
NOT_LOOKED_AT = {"tests", "bench"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def source_files(root):
    """Every C++ file of the tree, as a path relative to root; no tests, no build folders."""
    found = []
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        subfolders[:] = sorted(
            d for d in subfolders
            if not d.startswith(".")
            and not (relative == "." and d in NOT_LOOKED_AT)
            and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                found.append(os.path.normpath(os.path.join(relative, name)))
    return found


def includes(root, path):
    """(line number, included path relative to root or None when it is nowhere) per include."""
    result = []
    with open(os.path.join(root, path), encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            for candidate in (name, os.path.join(os.path.dirname(path), name)):
                if os.path.isfile(os.path.join(root, candidate)):
                    result.append((number, name, os.path.normpath(candidate)))
                    break
            else:
                result.append((number, name, None))
    return result


def unit_of(path):
    """The table's unit a file belongs to: its own name first, then its folders outwards."""
    stem = os.path.splitext(path)[0]
    candidate = stem
    while candidate:
        if candidate in UNIT_FLOOR:
            return candidate
        candidate = os.path.dirname(candidate)
    return None


def folder_of(path):
    return os.path.dirname(path) or "."


def in_folder(unit, folder):
    return unit == folder or unit.startswith(folder + "/")


def problem_with(source, target):
    """Why an include from unit `source` of unit `target` breaks the house, or None."""
    if source == target:
        return None
    if in_folder(source, BOARD) and in_folder(target, HOST):
        return "the board includes the host"
    if target in PROGRAM and source not in PROGRAM and source != "app":
        return "the host includes the program"
    if source in PROGRAM and target not in PROGRAM and target not in PROGRAM_SEES:
        return "the program includes a part of the host it does not see"
    if UNIT_FLOOR[target] == UNIT_FLOOR[source]:
        return "a sibling on its own floor"
    if UNIT_FLOOR[target] > UNIT_FLOOR[source]:
        return "a floor above"
    return None


def loops(edges):
    """The groups of units that reach each other through `edges` (Tarjan's components)."""
    graph = {}
    for source, target in edges:
        graph.setdefault(source, set()).add(target)
        graph.setdefault(target, set())
    index, low, on_stack, stack, found = {}, {}, set(), [], []

    def visit(unit):
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        on_stack.add(unit)
        for target in sorted(graph[unit]):
            if target not in index:
                visit(target)
                low[unit] = min(low[unit], low[target])
            elif target in on_stack:
                low[unit] = min(low[unit], index[target])
        if low[unit] == index[unit]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == unit:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for unit in sorted(graph):
        if unit not in index:
            visit(unit)
    return found


def check(root, files, known):
    problems = []
    used_allowances = set()
    unit_edges = set()
    for path in files:
        source = unit_of(path)
        if source is None:
            problems.append(f"{path}: in no floor of the layer table")
            continue
        for number, name, target_path in includes(root, path):
            if target_path is None:
                problems.append(f'{path}:{number}: #include "{name}" names no file of the tree')
                continue
            target = unit_of(target_path)
            if target is None:
                problems.append(f"{path}:{number}: includes {target_path}, in no floor of the "
                                "layer table")
                continue
            if (path, target_path) in known:
                used_allowances.add((path, target_path))
                continue
            if source != target:
                unit_edges.add((source, target))
            why = problem_with(source, target)
            if why is not None:
                problems.append(f'{path}:{number}: #include "{name}": {why} '
                                f"({source} -> {target})")
    for group in loops(unit_edges):
        problems.append("a loop between " + ", ".join(group))
    return problems, known - used_allowances


def graph_lines(root, files, known):
    counts = {}
    known_counts = {}
    for path in files:
        for _, _, target_path in includes(root, path):
            if target_path is None or folder_of(target_path) == folder_of(path):
                continue
            edge = (folder_of(path), folder_of(target_path))
            counts[edge] = counts.get(edge, 0) + 1
            if (path, target_path) in known:
                known_counts[edge] = known_counts.get(edge, 0) + 1
    width = max((len(f"{a} -> {b}") for a, b in counts), default=0)
    lines = []
    for (source, target), count in sorted(counts.items()):
        line = f"{source} -> {target}".ljust(width) + f"  {count:3d}"
        if (source, target) in known_counts:
            line += f"  ({known_counts[(source, target)]} known, to be removed)"
        lines.append(line)
    return lines


def check_lines(root, files, known):
    """What --check says, and its exit status."""
    problems, unused = check(root, files, known)
    lines = [f"note: {path} no longer includes {target}: take it out of KNOWN_UPWARD"
             for path, target in sorted(unused)]
    lines += problems
    if problems:
        return lines + [f"include graph: {len(problems)} problem(s)"], 1
    return lines + [f"include graph: {len(files)} files, every include downhill "
                    f"({len(known) - len(unused)} known, to be removed)"], 0


def write_out(lines, status):
    """Prints `lines` and returns `status`, as the tuner ends its output: a reader that has gone
    (a closed pipe, `| head -1`) ends it quietly with the status of a process SIGPIPE ended, a
    write that fails (a full disk) says so in one line and fails."""
    try:
        for line in lines:
            print(line)
        sys.stdout.flush()
    except OSError as error:
        # Nothing more may reach the broken output, not even the flush at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        if isinstance(error, BrokenPipeError):
            return 128 + signal.SIGPIPE
        print(f"include_graph: write error: {os.strerror(error.errno)}", file=sys.stderr)
        return 1
    return status


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="fail on an include that does not run downhill")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))), help="the tree to read (default: this script's)")
    parser.add_argument("--known", action="append", metavar="FILE:INCLUDED",
                        help="take these as the known upward includes instead of the table's "
                             "(for the script's own tests)")
    args = parser.parse_args()
    known = KNOWN_UPWARD if args.known is None else {
        tuple(pair.split(":", 1)) for pair in args.known}
    files = source_files(args.root)
    if not args.check:
        return write_out(graph_lines(args.root, files, known), 0)
    return write_out(*check_lines(args.root, files, known))


if __name__ == "__main__":
    sys.exit(main())
