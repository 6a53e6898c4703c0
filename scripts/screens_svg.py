#!/usr/bin/env python3
"""Draws the tuner's screens as SVG pictures from what the program itself prints.

A headless run with the colours (`--headless=cells`) gives each settled screen as 80x25
glyphs of code page 437 and their PC attributes; each picture is one of those screens drawn
cell by cell in the PC's 16 colours. The pictures are made again, never edited by hand:

    scripts/screens_svg.py --binary build/quorvantelbrix --out docs/images
    scripts/screens_svg.py --binary build/quorvantelbrix --out docs/images --check

With --check nothing is written: it fails, naming each picture, where the program's screens
and the pictures in the folder differ (a test runs it).
"""

import argparse
import pathlib
import subprocess
import sys
from xml.sax.saxutils import escape

COLUMNS = 80
ROWS = 25
CELL_WIDTH = 10
CELL_HEIGHT = 20
# A box-drawing glyph of a monospaced font spans its whole line, about 1.17 em: at this size
# the lines of one cell meet those of the next.
FONT_SIZE = 17
# Where a glyph's baseline sits in its cell.
BASELINE = 15
# The shades and blocks are drawn as rectangles, not glyphs: no font fills its cell with them
# exactly. A shade is its foreground over its background at this share.
SHADES = {"\u2591": 0.25, "\u2592": 0.5, "\u2593": 0.75, "\u2588": 1.0}
# The half blocks: the part of the cell (x, y, width, height, as shares) the foreground fills.
HALF_BLOCKS = {"\u2580": (0, 0, 1, 0.5), "\u2584": (0, 0.5, 1, 0.5),
               "\u258c": (0, 0, 0.5, 1), "\u2590": (0.5, 0, 0.5, 1)}

# The PC's colours by number: black, blue, green, cyan, red, magenta, brown, light grey, then
# their bright twins.
PALETTE = [
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
]
BLINK_BIT = 0x80


class Picture:
    """A screen to draw: its file's name, its description and the session that shows it."""

    def __init__(self, name, title, args, keys, marker):
        self.name = name
        self.title = title
        self.args = args
        self.keys = keys
        self.marker = marker  # a text only the wanted screen holds


PICTURES = [
    Picture("main-menu.svg", "The main menu", ["--input", "tone:82.41"], "x", "Main Menu"),
    Picture("tuning-verdict.svg", "A verdict on the low E string",
            ["--input", "tone:82.41"], "x1", "Your tuning is perfect"),
]


def screens(binary, picture):
    """Each screen the run settles on, as 25 (glyphs, attributes) rows."""
    run = subprocess.run(
        [binary, "--headless=cells", *picture.args, "--keys", picture.keys,
         "--max-seconds", "10"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if run.returncode != 0:
        raise SystemExit(f"{binary} ended with status {run.returncode}: "
                         f"{run.stderr.decode(errors='replace').strip()}")
    found = []
    rows = None
    for line in run.stdout.decode("utf-8").split("\n"):
        if line.startswith("--- "):
            rows = []
            found.append(rows)
        elif rows is not None and line:
            glyphs, attributes = line[:COLUMNS], line[COLUMNS + 1:]
            rows.append((glyphs, [int(attributes[i:i + 2], 16)
                                  for i in range(0, 2 * COLUMNS, 2)]))
    return found


def screen_of(binary, picture):
    for rows in screens(binary, picture):
        if any(picture.marker in glyphs for glyphs, _ in rows):
            return rows
    raise SystemExit(f"no screen of the run for {picture.name} shows '{picture.marker}'")


def runs(values):
    """(start, length, value) for each run of equal values."""
    start = 0
    for i in range(1, len(values) + 1):
        if i == len(values) or values[i] != values[start]:
            yield start, i - start, values[start]
            start = i


def mixed(foreground, background, share):
    """The colour of a shade: `share` of the foreground over the background."""
    front, back = PALETTE[foreground], PALETTE[background]
    channels = [round(int(front[i:i + 2], 16) * share + int(back[i:i + 2], 16) * (1 - share))
                for i in (1, 3, 5)]
    return "#" + "".join(f"{c:02x}" for c in channels)


def cell_fills(glyphs, attributes):
    """Each cell's background colour, a shade or full block taken as the colour it shows."""
    fills = []
    for glyph, attribute in zip(glyphs, attributes):
        background, foreground = (attribute >> 4) & 0x07, attribute & 0x0F
        fills.append(mixed(foreground, background, SHADES[glyph]) if glyph in SHADES
                     else PALETTE[background])
    return fills


def svg(picture, rows):
    width, height = COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT
    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}" role="img">',
        f"<title>{escape(picture.title)}</title>",
        "<style>text{font-family:'DejaVu Sans Mono','Menlo','Consolas',monospace;"
        f"font-size:{FONT_SIZE}px;white-space:pre}}"
        ".b{animation:b 1s steps(1) infinite}@keyframes b{50%{opacity:0}}</style>",
    ]
    for row, (glyphs, attributes) in enumerate(rows):
        for start, length, colour in runs(cell_fills(glyphs, attributes)):
            out.append(f'<rect x="{start * CELL_WIDTH}" y="{row * CELL_HEIGHT}" '
                       f'width="{length * CELL_WIDTH}" height="{CELL_HEIGHT}" fill="{colour}"/>')
        for column, glyph in enumerate(glyphs):
            if glyph in HALF_BLOCKS:
                x, y, w, h = HALF_BLOCKS[glyph]
                out.append(f'<rect x="{(column + x) * CELL_WIDTH:g}" '
                           f'y="{(row + y) * CELL_HEIGHT:g}" width="{w * CELL_WIDTH:g}" '
                           f'height="{h * CELL_HEIGHT:g}" '
                           f'fill="{PALETTE[attributes[column] & 0x0F]}"/>')
    for row, (glyphs, attributes) in enumerate(rows):
        looks = [(a & 0x0F, bool(a & BLINK_BIT)) for a in attributes]
        drawn = "".join(" " if g in SHADES or g in HALF_BLOCKS else g for g in glyphs)
        for start, length, (colour, blink) in runs(looks):
            text = drawn[start:start + length]
            if not text.strip(" \u00a0"):
                continue
            css = ' class="b"' if blink else ""
            out.append(f'<text x="{start * CELL_WIDTH}" y="{row * CELL_HEIGHT + BASELINE}" '
                       f'textLength="{length * CELL_WIDTH}" lengthAdjust="spacingAndGlyphs" '
                       f'fill="{PALETTE[colour]}"{css} xml:space="preserve">'
                       f"{escape(text)}</text>")
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--binary", required=True, help="the tuner to run")
    parser.add_argument("--out", required=True, type=pathlib.Path, help="the pictures' folder")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; fail where a picture differs from the program's")
    args = parser.parse_args()
    differ = []
    for picture in PICTURES:
        drawn = svg(picture, screen_of(args.binary, picture))
        path = args.out / picture.name
        if args.check:
            if not path.exists() or path.read_text(encoding="utf-8") != drawn:
                differ.append(str(path))
        else:
            args.out.mkdir(parents=True, exist_ok=True)
            path.write_text(drawn, encoding="utf-8")
    if differ:
        print("the program's screens differ from " + ", ".join(differ) +
              "; draw them again: scripts/screens_svg.py --binary BINARY --out " +
              str(args.out), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
