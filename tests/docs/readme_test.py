"""The facts the README gives, against the program: `make run` and `make test` to set up,
the quick start within the first screenful, the pitch of each string (a tone at it is in tune on that string's key), the screen
reader's transcript and the headless loop's output as the program writes them, the exit
statuses as the manual page lists them (and those a command line gives at once), the pictures
as scripts/screens_svg.py draws them, and every link between the documents. Run one case by
name; --list prints the names.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "scripts"))
from e2e_cases import Checks, main as run_main, registry  # noqa: E402
import screens_svg  # noqa: E402

CASES, case = registry()

# A newcomer's first screenful: the quick start's heading and its first command in it.
FIRST_SCREENFUL = 25
DOCUMENTS = ["README.md", "CONTRIBUTING.md", "CHANGELOG.md", "tests/README.md",
             "bench/README.md", "docs/architecture.md", "docs/inputs.md"]


def readme(args):
    with open(os.path.join(args.source, "README.md"), encoding="utf-8") as text:
        return text.read()


def section(text, heading):
    start = text.index(f"\n## {heading}\n")
    end = text.find("\n## ", start + 1)
    return text[start:end if end != -1 else len(text)]


def table_rows(text):
    """The cells of each row of the markdown tables in `text`, the header and rule left out."""
    rows = []
    for line in text.splitlines():
        if line.startswith("|") and not re.match(r"^\|[-| ]+\|$", line):
            rows.append([cell.strip() for cell in line.strip("|").split(" | ")])
    return rows[1:] if rows else rows


def headless(args, *options):
    return subprocess.run([args.binary, *options], capture_output=True, text=True, timeout=60)


@case
def quick_start_in_the_first_screenful(args):
    lines = readme(args).splitlines()
    checks = Checks()
    heading = lines.index("## Quick start") + 1 if "## Quick start" in lines else None
    checks.true(heading is not None and heading <= FIRST_SCREENFUL,
                f"the quick start's heading is on line {heading}")
    first = next((n for n, line in enumerate(lines, start=1)
                  if line.startswith("build/quorvantelbrix ")), None)
    checks.true(first is not None and first <= FIRST_SCREENFUL,
                f"its first command is on line {first}")
    setup = section(readme(args), "Install").split("```")[1].splitlines()[1:]
    checks.equal([line.split("#")[0].strip() for line in setup], ["make run", "make test"],
                 "the two commands that set it all up")
    checks.done()


@case
def each_string_is_in_tune_at_the_pitch_given(args):
    rows = table_rows(section(readme(args), "The six strings"))
    checks = Checks()
    checks.equal(len(rows), 6, "six strings")
    for key, name, _note, pitch in rows:
        hz = pitch.removesuffix(" Hz")
        run = headless(args, "--headless=lines", f"--input=tone:{hz}", f"--keys=x{key}",
                       "--max-seconds=12")
        lines = run.stdout.splitlines()
        checks.true(f"Quorvantelbrix V1.0 Currently tuning your {name} string" in lines,
                    f"key {key} tunes {name}")
        verdicts = [line for line in lines if line.startswith(("Your tuning", "Please loosen",
                                                               "Please tighten", "You missed"))]
        shown = f"{float(hz):5.1f}hz"
        checks.equal(verdicts[:1], [f"Your tuning is perfect ! ({shown} )"],
                     f"{name} at {hz} Hz")
    checks.done()


@case
def the_screen_readers_transcript_is_what_the_lines_say(args):
    block = section(readme(args), "For a screen reader: lines").split("```")[1]
    command, *said = block.strip("\n").splitlines()
    checks = Checks()
    checks.equal(command, "$ quorvantelbrix --lines --bell --input tone:82.41", "the command")
    run = headless(args, "--headless=lines", "--input=tone:82.41", "--keys=x10")
    written = run.stdout.splitlines()
    # In order, "..." standing for the lines left out.
    at = 0
    for line in said:
        if line == "...":
            continue
        found = written.index(line, at) if line in written[at:] else None
        checks.true(found is not None, f"{line!r} written after line {at}")
        at = found + 1 if found is not None else at
    checks.equal(written[-1:], said[-1:], "the farewell is the last line")
    checks.done()


@case
def the_headless_loop_prints_what_the_readme_shows(args):
    text = section(readme(args), "Without a terminal: headless")
    shown = [line for line in text.split("```")[3].strip("\n").splitlines()]
    recordings = {"recordings/e6.wav": "pluck_e6.wav", "recordings/e6_sharp.wav":
                  "pluck_e6_sharp.wav"}
    checks = Checks()
    for line in shown:
        name, verdict = line.split(": ", 1)
        data = os.path.join(args.source, "tests", "data", recordings[name])
        loop = subprocess.run(
            ["sh", "-c", f"{args.binary} --headless=lines --input \"$1\" --keys x1 "
             "--max-seconds 10 | grep -m1 -E 'is perfect|your string !|missed the string'",
             "sh", data], capture_output=True, text=True, timeout=60)
        checks.equal(loop.stdout.strip(), verdict, f"{name} as {recordings[name]}")
    checks.done()


def man_exit_statuses(args):
    with open(os.path.join(args.source, "man", "quorvantelbrix.1"), encoding="utf-8") as page:
        text = page.read()
    block = text[text.index(".SH EXIT STATUS"):text.index(".SH ENVIRONMENT")]
    statuses = set(re.findall(r"^\.B (\d+)$", block, re.MULTILINE))
    return statuses | ({"128 + n"} if re.search(r"^\.BR 128 \+", block, re.MULTILINE) else set())


@case
def exit_statuses_are_the_pages_and_the_programs(args):
    rows = table_rows(section(readme(args), "Exit statuses"))
    listed = {row[0] for row in rows}
    checks = Checks()
    checks.equal(listed, man_exit_statuses(args), "the README's statuses are the page's")
    commands = [
        (["--version"], 0, "--version"),
        (["--no-such-option"], 2, "a wrong option"),
        (["--input=tone:5"], 2, "a tone out of range"),
        (["--input=/nonexistent/pluck.wav", "--headless", "--keys=x"], 2, "a file not there"),
        (["--headless", "--input=none", "--keys=x0"], 0, "0 at the main menu"),
    ]
    for options, status, what in commands:
        checks.equal(headless(args, *options).returncode, status, what)
    # A package build's chroot may have no /dev/full; the output tests cover it there.
    if os.path.exists("/dev/full"):
        with open("/dev/full", "w") as full:
            written = subprocess.run([args.binary, "--version"], stdout=full,
                                     stderr=subprocess.PIPE, text=True, timeout=60)
        checks.equal((written.returncode, written.stderr.strip()),
                     (1, "quorvantelbrix: write error: No space left on device"),
                     "standard output that cannot be written")
    checks.done()


@case
def pictures_are_the_ones_the_script_draws(args):
    shown = re.findall(r"!\[[^\]]*\]\(([^)]+)\)", readme(args))
    drawn = {f"docs/images/{picture.name}" for picture in screens_svg.PICTURES}
    checks = Checks()
    checks.equal(set(shown), drawn, "the README shows the pictures screens_svg.py draws")
    for path in shown:
        checks.true(os.path.exists(os.path.join(args.source, path)), f"{path} is there")
    checks.done()


@case
def links_between_the_documents_lead_somewhere(args):
    checks = Checks()
    for document in DOCUMENTS:
        path = os.path.join(args.source, document)
        with open(path, encoding="utf-8") as text:
            links = re.findall(r"\]\(([^)#]+)(?:#[^)]*)?\)", text.read())
        for link in links:
            if "://" in link:
                continue
            target = os.path.normpath(os.path.join(os.path.dirname(path), link))
            checks.true(os.path.exists(target), f"{document} links to {link}, not there")
    checks.done()


def main():
    return run_main(__doc__, CASES, {"--binary": "the quorvantelbrix executable",
                                     "--source": "the source tree"})


if __name__ == "__main__":
    sys.exit(main())
