"""The manual page and `make install` as a Debian user meets them.

The page renders with man(1) without a warning and has every section a command's page should;
it lists the same options as --help (read from the binary, so that a new option without its
entry fails here); and `make install` puts the binary and the page, nothing else, under
DESTDIR and PREFIX, and `make uninstall` takes both away again. Run one case by name; --list
prints the names.
"""

import argparse
import filecmp
import os
import re
import shutil
import subprocess
import sys
import tempfile

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "INPUTS", "EXIT STATUS",
            "ENVIRONMENT", "FILES", "EXAMPLES", "BUGS"]
MAN_WIDTH = "80"
# An option as --help and the rendered page start its line: "-h, --help", "--input SOURCE",
# "--headless[=last]".
OPTION_LINE = re.compile(r"(?:(-\w), )?(--[a-z][a-z-]*)(\[=\w+\])?(?: ([A-Z]+))?(?:\s|$)")
HELP_OPTION_INDENT = "  "
MAN_TAG_INDENT = " " * 7
HELP_SOURCE_LINE = re.compile(r"^ {23}(\S+)\s{2,}")

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


class Failed(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failed(what)


def quiet_environment():
    """No make of the suite's own reaches into the make the test runs."""
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    env.update({"MANWIDTH": MAN_WIDTH, "MANPAGER": "cat", "PAGER": "cat", "LANG": "C.UTF-8"})
    env.pop("MANPATH", None)
    return env


def render(args, page):
    result = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                            env=quiet_environment(), timeout=60)
    expect(result.returncode == 0, f"man exited with {result.returncode}: {result.stderr}")
    expect(result.stderr == "", f"man warns: {result.stderr}")
    return result.stdout.splitlines()


def section(lines, name):
    """The rendered lines of one section, its heading left out."""
    start = lines.index(name)
    end = next((i for i in range(start + 1, len(lines)) if re.match(r"^[A-Z]", lines[i])),
               len(lines))
    return lines[start + 1 : end]


def options_of(lines, indent):
    found = set()
    for line in lines:
        if not line.startswith(indent) or line[len(indent)] != "-":
            continue
        match = OPTION_LINE.match(line[len(indent) :])
        if match:
            short, long, optional, argument = match.groups()
            found.add((long, short, optional, argument))
    return found


def page_path(args):
    return os.path.join(args.source, "man", "quorvantelbrix.1")


@case
def manual_page_renders_with_every_section(args):
    lines = render(args, page_path(args))
    headings = [line for line in lines if line in SECTIONS]
    expect(headings == SECTIONS, f"sections {headings}, expected {SECTIONS} in that order")
    name = section(lines, "NAME")
    expect(any(line.strip().startswith("quorvantelbrix - ") for line in name),
           f"NAME is 'quorvantelbrix - what it is': {name}")
    whatis = subprocess.run(["lexgrog", page_path(args)], capture_output=True, text=True,
                            timeout=60)
    expect(whatis.returncode == 0 and '"quorvantelbrix - ' in whatis.stdout,
           f"mandb cannot index the page: {whatis.stdout}{whatis.stderr}")


@case
def help_and_manual_page_list_the_same_options(args):
    help_text = subprocess.run([args.binary, "--help"], capture_output=True, text=True,
                               timeout=60)
    expect(help_text.returncode == 0, f"--help exited with {help_text.returncode}")
    help_lines = help_text.stdout.splitlines()
    from_help = options_of(help_lines, HELP_OPTION_INDENT)
    expect(len(from_help) > 0, f"no option found in --help:\n{help_text.stdout}")
    lines = render(args, page_path(args))
    from_page = options_of(section(lines, "OPTIONS"), MAN_TAG_INDENT)
    describe = lambda options: sorted(" ".join(filter(None, o)) for o in options)
    expect(from_help == from_page,
           f"--help lists {describe(from_help - from_page)} that the page does not, the page "
           f"{describe(from_page - from_help)} that --help does not")
    sources = {m.group(1) for m in map(HELP_SOURCE_LINE.match, help_lines) if m}
    tags = {line.split()[0] for line in section(lines, "INPUTS")
            if line.startswith(MAN_TAG_INDENT) and line[len(MAN_TAG_INDENT)] != " "}
    expect(sources and sources <= tags,
           f"input sources of --help without an entry in INPUTS: {sorted(sources - tags)}")


def make(args, target, destdir, prefix):
    command = ["make", "--no-print-directory", "-C", args.source, "-o", "build", target,
               f"DESTDIR={destdir}", f"BUILD_DIR={args.build_dir}"]
    if prefix is not None:
        command.append(f"PREFIX={prefix}")
    result = subprocess.run(command, capture_output=True, text=True, env=quiet_environment(),
                            timeout=120)
    expect(result.returncode == 0, f"make {target} exited with {result.returncode}:\n"
                                   f"{result.stdout}{result.stderr}")


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


@case
def install_and_uninstall_under_destdir_and_prefix(args):
    for prefix, installed_as in [(None, "usr/local"), ("/usr", "usr"), ("/opt/tuner", "opt/tuner")]:
        what = f"PREFIX={prefix}" if prefix else "the default PREFIX"
        with tempfile.TemporaryDirectory(prefix="quorv-install-") as destdir:
            make(args, "install", destdir, prefix)
            binary = os.path.join(installed_as, "bin", "quorvantelbrix")
            page = os.path.join(installed_as, "share", "man", "man1", "quorvantelbrix.1")
            expect(files_under(destdir) == {binary, page},
                   f"{what}: installed {sorted(files_under(destdir))}, expected the binary and "
                   f"the page")
            expect(os.access(os.path.join(destdir, binary), os.X_OK), f"{what}: binary runs")
            expect(filecmp.cmp(os.path.join(destdir, binary), args.binary, shallow=False),
                   f"{what}: the binary is the one built")
            expect(filecmp.cmp(os.path.join(destdir, page), page_path(args), shallow=False),
                   f"{what}: the page is the one in man/")
            expect(os.stat(os.path.join(destdir, page)).st_mode & 0o777 == 0o644,
                   f"{what}: the page is readable by all, written by none but its owner")
            version = subprocess.run([os.path.join(destdir, binary), "--version"],
                                     capture_output=True, text=True, timeout=60)
            expect(version.stdout.startswith("quorvantelbrix "), f"{what}: {version.stdout}")
            found = subprocess.run(["man", "-M", os.path.join(destdir, installed_as, "share", "man"),
                                    "-w", "quorvantelbrix"], capture_output=True, text=True,
                                   env=quiet_environment(), timeout=60)
            expect(found.stdout.strip() == os.path.join(destdir, page),
                   f"{what}: man finds the installed page: {found.stdout}{found.stderr}")
            make(args, "uninstall", destdir, prefix)
            expect(files_under(destdir) == set(),
                   f"{what}: left behind {sorted(files_under(destdir))}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--binary", help="the quorvantelbrix executable")
    parser.add_argument("--source", help="the source tree, with the Makefile and man/")
    parser.add_argument("--build-dir", help="the build folder the binary is in")
    parser.add_argument("--list", action="store_true", help="print the case names")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        print(";".join(CASES), end="")
        return 0
    if args.case not in CASES or not (args.binary and args.source and args.build_dir):
        parser.error(f"name a case ({', '.join(CASES)}), --binary, --source and --build-dir")
    for tool in ("man", "lexgrog", "make"):
        if shutil.which(tool) is None:
            print(f"{tool} is needed here (apt-get install man-db make)", file=sys.stderr)
            return 1
    args.binary = os.path.abspath(args.binary)
    try:
        CASES[args.case](args)
    except (Failed, subprocess.TimeoutExpired) as failure:
        print(f"FAILED {args.case}: {failure}", file=sys.stderr)
        return 1
    print(f"passed {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
