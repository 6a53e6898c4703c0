"""The manual page, the licence and the installation as a Debian maintainer meets them.

The page renders with man(1) and passes mandoc's lint without a warning, and has every section
a command's page should; it lists the same options as --help (read from the binary, so that a
new option without its entry fails here); --version, the page and LICENSE give the same
licence. The binary names neither the folder it was built from nor the one it was built in.
`cmake --install` and `make install` put the binary, the page, the bash completion and the
desktop entry (which desktop-file-validate passes), nothing else, under DESTDIR and PREFIX (`make install-strip` without the symbols), and `make uninstall` takes
away what CMake's install manifest lists; neither runs the package installer. `make run` and
`make fuzz` take an absolute BUILD_DIR. The program alone configures and builds with
BUILD_TESTING=OFF without looking for a test or bench tool. --version, the page and the
CHANGELOG give the one version, CMake's project version. A Debian package built with
`dh $@ --buildsystem=cmake` from a copy of the tree holds the completion and the desktop entry.
Run one case by name; --list
prints the names; a case whose tool is missing exits with SKIP_EXIT_CODE (77, e2e_cases).
"""

import filecmp
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_cases import Skipped, expect, main as run_main, registry  # noqa: E402

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "INPUTS", "EXIT STATUS",
            "ENVIRONMENT", "FILES", "EXAMPLES", "BUGS", "COPYRIGHT", "SEE ALSO"]
# The sound servers' own tools, which a user of the live input meets.
SEE_ALSO = ["pactl(1)", "pw-cli(1)", "jack_lsp(1)"]
COPYRIGHT_LINE = "Copyright (C) 2026 Quorvantelbrix developers team"
LICENSE_LINE = "License MIT: <https://opensource.org/licenses/MIT>"
BUILD_LIMIT_S = 900
ALONE_JOBS = "2"
# What the program alone may look for: CMake's own helpers and the runtime libraries.
ALONE_PACKAGES = {"PkgConfig", "Threads"}
ALONE_MODULES = {"ncursesw", "alsa", "jack", "libpulse", "libpipewire-0.3", "sndfile"}
# What only the tests and the benchmarks use, in any name a lookup could give it; PipeWire's
# servers, not the program's own libpipewire-0.3.
TEST_TOOLS = re.compile(r"gtest|gmock|googletest|benchmark|fftw|tmux|python|pulseaudio|pactl|"
                        r"paplay|\bpipewire\b(?!-0\.3)|pw-cli|pw-record|wireplumber|\bjackd\b|"
                        r"jack_lsp|dbus-daemon", re.IGNORECASE)
LOOKUPS = {"find_program", "find_library", "find_path", "find_file"}
MAN_WIDTH = "80"
# An option as --help and the rendered page start its line: "-h, --help", "--input SOURCE",
# "--headless[=MODE]".
OPTION_LINE = re.compile(r"(?:(-\w), )?(--[a-z][a-z-]*)(\[=\w+\])?(?: ([A-Z]+))?(?:\s|$)")
HELP_OPTION_INDENT = "  "
MAN_TAG_INDENT = " " * 7
HELP_SOURCE_LINE = re.compile(r"^ {23}(\S+)\s{2,}")

CASES, case = registry()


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
    command = ["make", "--no-print-directory", "-C", args.source, "-o", "compile", target,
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


def installed_files(under):
    """What an install puts under the prefix `under`: the binary, the page, the completion and
    the desktop entry."""
    return {os.path.join(under, "bin", "quorvantelbrix"),
            os.path.join(under, "share", "man", "man1", "quorvantelbrix.1"),
            os.path.join(under, "share", "bash-completion", "completions", "quorvantelbrix"),
            os.path.join(under, "share", "applications", "quorvantelbrix.desktop")}


@case
def install_and_uninstall_under_destdir_and_prefix(args):
    for prefix, installed_as in [(None, "usr/local"), ("/usr", "usr"), ("/opt/tuner", "opt/tuner")]:
        what = f"PREFIX={prefix}" if prefix else "the default PREFIX"
        with tempfile.TemporaryDirectory(prefix="quorv-install-") as destdir:
            make(args, "install", destdir, prefix)
            binary = os.path.join(installed_as, "bin", "quorvantelbrix")
            page = os.path.join(installed_as, "share", "man", "man1", "quorvantelbrix.1")
            expect(files_under(destdir) == installed_files(installed_as),
                   f"{what}: installed {sorted(files_under(destdir))}, expected "
                   f"{sorted(installed_files(installed_as))}")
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


@case
def manual_page_passes_mandoc_lint(args):
    if shutil.which("mandoc") is None:
        raise Skipped("mandoc is not installed (apt-get install mandoc)")
    result = subprocess.run(["mandoc", "-Tlint", "-W", "warning", page_path(args)],
                            capture_output=True, text=True, timeout=60)
    expect(result.returncode == 0 and result.stdout + result.stderr == "",
           f"mandoc -Tlint: {result.returncode}\n{result.stdout}{result.stderr}")


@case
def version_page_and_licence_file_agree(args):
    version = subprocess.run([args.binary, "--version"], capture_output=True, text=True,
                             timeout=60)
    lines = version.stdout.splitlines()
    expect(version.returncode == 0 and len(lines) >= 3, f"--version: {version.stdout!r}")
    expect(re.fullmatch(r"quorvantelbrix \d+\.\d+(\.\d+)?", lines[0]),
           f"first line is name and version: {lines[0]!r}")
    expect(lines[1:3] == [COPYRIGHT_LINE, LICENSE_LINE],
           f"then the copyright and the licence: {lines[1:3]}")
    with open(os.path.join(args.source, "LICENSE")) as licence:
        text = licence.read()
    expect(text.startswith("MIT License\n") and
           "Copyright (c) 2026 Quorvantelbrix developers team" in text,
           f"LICENSE is MIT with the same holder: {text[:120]!r}")
    lines = render(args, page_path(args))
    copyright_text = " ".join(" ".join(section(lines, "COPYRIGHT")).split())
    expect("Quorvantelbrix developers team" in copyright_text and "MIT" in copyright_text,
           f"COPYRIGHT: {copyright_text}")
    see_also = " ".join(section(lines, "SEE ALSO"))
    expect(all(page in see_also for page in SEE_ALSO), f"SEE ALSO {see_also} names {SEE_ALSO}")


@case
def the_binary_names_no_folder_it_was_built_in(args):
    """The compiler writes the source and build folders as "." wherever it records a path (a
    run-time error's file name, the debug information), so that the same tree built in another
    folder gives the same binary."""
    with open(args.binary, "rb") as program:
        content = program.read()
    for folder in sorted({args.source, args.build_dir}):
        found = content.count(os.fsencode(folder))
        expect(found == 0, f"the binary names {folder} {found} times")


@case
def install_strip_installs_the_binary_without_symbols(args):
    with tempfile.TemporaryDirectory(prefix="quorv-strip-") as destdir:
        make(args, "install-strip", destdir, "/usr")
        binary = os.path.join(destdir, "usr", "bin", "quorvantelbrix")
        version = subprocess.run([binary, "--version"], capture_output=True, text=True,
                                 timeout=60)
        expect(version.stdout.startswith("quorvantelbrix "), f"stripped: {version.stdout}")
        built, installed = os.path.getsize(args.binary), os.path.getsize(binary)
        expect(installed < built, f"installed {installed} bytes, built {built}")
        if shutil.which("readelf") is not None:
            sections = subprocess.run(["readelf", "-S", "-W", binary], capture_output=True,
                                      text=True, timeout=60).stdout
            for section in (".symtab", ".debug_info"):
                expect(section not in sections, f"the installed binary keeps {section}")


# The manifest's lines, as CMake writes them (the last one without a newline); the files
# under DESTDIR that are not in it stay.
MANIFEST = ["/opt/tuner/bin/quorvantelbrix", "/opt/tuner/man/man1/quorvantelbrix.1",
            "/opt/tuner/share/a folder/quorvantelbrix.txt"]
NOT_LISTED = "opt/tuner/bin/another-program"


@case
def make_uninstall_takes_away_what_the_manifest_lists(args):
    for listed in (True, False):
        with tempfile.TemporaryDirectory(prefix="quorv-uninstall-") as scratch:
            build, destdir = os.path.join(scratch, "build"), os.path.join(scratch, "destdir")
            os.makedirs(build)
            if listed:
                with open(os.path.join(build, "install_manifest.txt"), "w") as manifest:
                    manifest.write("\n".join(MANIFEST))
            for path in [p.lstrip("/") for p in MANIFEST] + [NOT_LISTED]:
                os.makedirs(os.path.dirname(os.path.join(destdir, path)), exist_ok=True)
                open(os.path.join(destdir, path), "w").close()
            result = subprocess.run(["make", "--no-print-directory", "-C", args.source,
                                     "uninstall", f"BUILD_DIR={build}", f"DESTDIR={destdir}"],
                                    capture_output=True, text=True, env=quiet_environment(),
                                    timeout=60)
            left = files_under(destdir)
            if listed:
                expect(result.returncode == 0, f"make uninstall: {result.stderr}")
                expect(left == {NOT_LISTED}, f"left behind {sorted(left)}")
            else:
                expect(result.returncode != 0 and "nothing was installed" in result.stderr,
                       f"without a manifest: status {result.returncode}, {result.stderr!r}")
                expect(len(left) == len(MANIFEST) + 1, f"without a manifest, took {left}")


@case
def make_run_and_fuzz_take_an_absolute_build_dir(args):
    env = quiet_environment()
    ran = subprocess.run(["make", "--no-print-directory", "-C", args.source, "-o", "build", "run",
                          f"BUILD_DIR={args.build_dir}", "ARGS=--version"],
                         capture_output=True, text=True, env=env, timeout=60)
    expect(ran.returncode == 0 and "\nquorvantelbrix " in "\n" + ran.stdout,
           f"make run: status {ran.returncode}: {ran.stdout}{ran.stderr}")
    # What `make fuzz` would run once the fuzzer is built, run as it is written.
    planned = subprocess.run(["make", "--no-print-directory", "-n", "-C", args.source, "fuzz",
                              f"BUILD_DIR={args.build_dir}", "FUZZ_SEQUENCES=20", "JOBS=1"],
                             capture_output=True, text=True, env=env, timeout=60).stdout
    command = [line for line in planned.splitlines() if "tests/fuzz/key_fuzz --seed" in line]
    expect(len(command) == 1, f"make fuzz runs no one fuzzer: {planned}")
    fuzzed = subprocess.run(["sh", "-c", command[0]], capture_output=True, text=True,
                            cwd=args.source, timeout=120)
    expect(fuzzed.returncode == 0, f"{command[0]}: status {fuzzed.returncode}: {fuzzed.stderr}")


@case
def cmake_install_puts_the_binary_the_page_the_completion_and_the_entry(args):
    for prefix, destdir_used in [(None, False), ("/usr", True)]:
        with tempfile.TemporaryDirectory(prefix="quorv-cmake-install-") as root:
            command = ["cmake", "--install", args.build_dir, "--prefix", prefix or root]
            env = quiet_environment()
            env.pop("DESTDIR", None)
            if destdir_used:
                env["DESTDIR"] = root
            result = subprocess.run(command, capture_output=True, text=True, env=env,
                                    timeout=120)
            expect(result.returncode == 0, f"{' '.join(command)}: {result.stdout}{result.stderr}")
            under = "usr/" if destdir_used else ""
            binary, page = under + "bin/quorvantelbrix", under + "share/man/man1/quorvantelbrix.1"
            expect(files_under(root) == installed_files(under.rstrip("/")),
                   f"{' '.join(command)} installed {sorted(files_under(root))}")
            expect(os.access(os.path.join(root, binary), os.X_OK), "the binary runs")
            expect(os.stat(os.path.join(root, page)).st_mode & 0o777 == 0o644,
                   "the page is readable by all")
            expect(filecmp.cmp(os.path.join(root, page), page_path(args), shallow=False),
                   "the page is the one in man/")


# Each target and the installer's sets it runs; None: the installer must not run at all.
MAKE_TARGET_SETS = [("build", "build"), ("run", "build"), ("test", "build test"),
                    ("sanitize", "build test"), ("fuzz", "build test"), ("bench", "build bench"),
                    ("install", None), ("install-strip", None), ("uninstall", None),
                    ("format", "format"), ("format-check", "format")]


@case
def make_runs_the_installer_only_where_it_builds(args):
    with tempfile.TemporaryDirectory(prefix="quorv-make-n-") as scratch:
        for target, sets in MAKE_TARGET_SETS:
            command = ["make", "--no-print-directory", "-n", "-C", args.source, target,
                       f"BUILD_DIR={os.path.join(scratch, 'build')}", f"DESTDIR={scratch}/d",
                       "PREFIX=/usr"]
            result = subprocess.run(command, capture_output=True, text=True,
                                    env=quiet_environment(), timeout=60)
            expect(result.returncode == 0, f"make -n {target}: {result.stderr}")
            runs = re.findall(r"install-deps\.sh\b([^\n;&|]*)", result.stdout)
            if sets is None:
                expect(runs == [], f"make {target} runs the installer: {result.stdout}")
            else:
                expect([" ".join(r.split()) for r in runs] == [sets],
                       f"make {target} runs the installer with {runs}, expected [{sets!r}]")
        installing = subprocess.run(["make", "--no-print-directory", "-n", "-C", args.source,
                                     "install", "PREFIX=/usr", f"DESTDIR={scratch}/d",
                                     f"BUILD_DIR={args.build_dir}"],
                                    capture_output=True, text=True, env=quiet_environment(),
                                    timeout=60).stdout
        expect(f"DESTDIR='{scratch}/d' cmake --install {args.build_dir} --prefix '/usr'"
               in installing, f"make install uses cmake --install: {installing}")


def lookups_in_trace(trace_path):
    """(command, arguments) of every lookup CMake made, from its JSON trace."""
    found = []
    with open(trace_path) as trace:
        for line in trace:
            entry = json.loads(line)
            command = entry.get("cmd", "").lower()
            if command in LOOKUPS | {"find_package", "pkg_check_modules", "pkg_search_module",
                                     "include"}:
                found.append((command, entry.get("args", [])))
    return found


@case
def the_program_alone_without_test_tools(args):
    with tempfile.TemporaryDirectory(prefix="quorv-alone-") as scratch:
        build = os.path.join(scratch, "build")
        trace = os.path.join(scratch, "trace.json")
        env = quiet_environment()
        configure = ["cmake", "-S", args.source, "-B", build, "-DBUILD_TESTING=OFF",
                     "--trace-expand", "--trace-format=json-v1", f"--trace-redirect={trace}"]
        result = subprocess.run(configure, capture_output=True, text=True, env=env,
                                timeout=BUILD_LIMIT_S)
        expect(result.returncode == 0, f"configure: {result.stdout}{result.stderr}")
        packages, modules, wrong = set(), set(), []
        for command, arguments in lookups_in_trace(trace):
            if command == "find_package" and arguments:
                packages.add(arguments[0])
            elif command in ("pkg_check_modules", "pkg_search_module"):
                modules.update(a for a in arguments[1:] if a.islower() or "-" in a)
            elif command in LOOKUPS and any(TEST_TOOLS.search(a) for a in arguments):
                wrong.append(f"{command}({' '.join(arguments)})")
            elif command == "include" and arguments and arguments[0] == "GoogleTest":
                wrong.append("include(GoogleTest)")
        expect(packages <= ALONE_PACKAGES,
               f"find_package of {sorted(packages - ALONE_PACKAGES)} in the program alone")
        expect(modules <= ALONE_MODULES,
               f"pkg-config modules {sorted(modules - ALONE_MODULES)} in the program alone")
        expect(wrong == [], f"looked for test or bench tools: {wrong}")
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            settings = cache.read()
        expect("QUORV_BUILD_BENCHMARKS:BOOL=OFF" in settings, "the benchmarks follow the tests")
        result = subprocess.run(["cmake", "--build", build, "-j", ALONE_JOBS],
                                capture_output=True, text=True, env=env, timeout=BUILD_LIMIT_S)
        expect(result.returncode == 0, f"build: {result.stdout[-3000:]}{result.stderr[-3000:]}")
        programs = {name for folder, _, names in os.walk(build) for name in names
                    if os.access(os.path.join(folder, name), os.X_OK)
                    and not name.endswith((".bin", ".out", ".sh")) and "CMakeFiles" not in folder}
        expect(programs == {"quorvantelbrix"}, f"built programs {sorted(programs)}")
        version = subprocess.run([os.path.join(build, "quorvantelbrix"), "--version"],
                                 capture_output=True, text=True, timeout=60)
        expect(version.returncode == 0 and version.stdout.startswith("quorvantelbrix "),
               f"the program alone runs: {version.stdout}{version.stderr}")
        # Each sound system through its own library: RtAudio, whose 6.0 broke its interface,
        # is no part of the program.
        if shutil.which("ldd") is not None:
            linked = subprocess.run(["ldd", os.path.join(build, "quorvantelbrix")],
                                    capture_output=True, text=True, timeout=60).stdout
            expect("rtaudio" not in linked.lower(), f"links RtAudio:\n{linked}")


@case
def desktop_entry_passes_desktop_file_validate(args):
    if shutil.which("desktop-file-validate") is None:
        raise Skipped("desktop-file-validate is not installed (apt-get install desktop-file-utils)")
    entry = os.path.join(args.source, "dist", "quorvantelbrix.desktop")
    result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True,
                            timeout=60)
    expect(result.returncode == 0 and result.stdout + result.stderr == "",
           f"desktop-file-validate: {result.returncode}\n{result.stdout}{result.stderr}")
    with open(entry) as text:
        keys = dict(line.rstrip("\n").split("=", 1) for line in text if "=" in line)
    expect(keys.get("Exec") == "quorvantelbrix" and keys.get("Terminal") == "true",
           f"opens the tuner in a terminal: Exec={keys.get('Exec')}, Terminal={keys.get('Terminal')}")


@case
def one_version_for_the_binary_the_page_and_the_changelog(args):
    with open(os.path.join(args.source, "CMakeLists.txt")) as cmake:
        project = re.search(r"project\(quorvantelbrix VERSION (\S+)", cmake.read())
    expect(project is not None, "CMakeLists.txt gives the project a version")
    version = project.group(1)
    shown = subprocess.run([args.binary, "--version"], capture_output=True, text=True,
                           timeout=60).stdout.splitlines()[:1]
    expect(shown == [f"quorvantelbrix {version}"], f"--version says {shown}, CMake {version}")
    with open(page_path(args)) as page:
        title = next(line for line in page if line.startswith(".TH "))
    expect(f'"quorvantelbrix {version}"' in title, f"the page's title line: {title.strip()}")
    with open(os.path.join(args.source, "CHANGELOG.md")) as changelog:
        # What is not released yet sits under "Unreleased", above the latest release.
        releases = [name for name in re.findall(r"^## \[([^\]]+)\]", changelog.read(),
                                                re.MULTILINE) if name != "Unreleased"]
    expect(releases[:1] == [version], f"the CHANGELOG's latest release is {releases[:1]}")


# A Debian source package's least: the packaging a maintainer writes for CMake's build. A
# plain `dh $@` would take the Makefile, whose install goes under /usr/local.
DEBIAN_FILES = {
    "control": """Source: quorvantelbrix
Section: sound
Priority: optional
Maintainer: Quorvantelbrix developers team <team@example.org>
Build-Depends: debhelper-compat (= 13), cmake, pkg-config, libncurses-dev, libpulse-dev,
 libpipewire-0.3-dev, libasound2-dev, libjack-dev | libjack-jackd2-dev, libsndfile1-dev
Standards-Version: 4.6.2
Rules-Requires-Root: no

Package: quorvantelbrix
Architecture: any
Depends: ${shlibs:Depends}, ${misc:Depends}
Description: keyboard-driven guitar tuner for the text terminal
 Pick a string, pluck it, and the tuner tells whether it is in tune.
""",
    "rules": """#!/usr/bin/make -f
%:
\tdh $@ --buildsystem=cmake

override_dh_auto_configure:
\tdh_auto_configure -- -DBUILD_TESTING=OFF
""",
    "changelog": """quorvantelbrix (VERSION) unstable; urgency=medium

  * A package built by the install tests.

 -- Quorvantelbrix developers team <team@example.org>  Sun, 03 Jan 2027 12:00:00 +0000
""",
    "source/format": "3.0 (native)\n",
}
PACKAGED = ["./usr/bin/quorvantelbrix", "./usr/share/man/man1/quorvantelbrix.1.gz",
            "./usr/share/bash-completion/completions/quorvantelbrix",
            "./usr/share/applications/quorvantelbrix.desktop"]


@case
def debian_package_built_with_dh_cmake_holds_the_completion_and_the_entry(args):
    for tool in ("dpkg-buildpackage", "dh", "dpkg-deb"):
        if shutil.which(tool) is None:
            raise Skipped(f"{tool} is not installed (apt-get install debhelper dpkg-dev)")
    version = subprocess.run([args.binary, "--version"], capture_output=True, text=True,
                             timeout=60).stdout.split()[1]
    with tempfile.TemporaryDirectory(prefix="quorv-deb-") as scratch:
        tree = os.path.join(scratch, f"quorvantelbrix-{version}")
        shutil.copytree(args.source, tree, symlinks=True,
                        ignore=shutil.ignore_patterns(".git", "build*", "__pycache__"))
        for name, text in DEBIAN_FILES.items():
            path = os.path.join(tree, "debian", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as out:
                out.write(text.replace("VERSION", version))
        os.chmod(os.path.join(tree, "debian", "rules"), 0o755)
        env = quiet_environment()
        env["DEB_BUILD_OPTIONS"] = f"nocheck parallel={ALONE_JOBS}"
        # -d: the build needs are checked by the build itself, whichever alternative is there.
        built = subprocess.run(["dpkg-buildpackage", "-b", "-us", "-uc", "-d"], cwd=tree,
                               capture_output=True, text=True, env=env, timeout=BUILD_LIMIT_S)
        expect(built.returncode == 0,
               f"dpkg-buildpackage: {built.returncode}\n{built.stdout[-3000:]}{built.stderr[-3000:]}")
        packages = [name for name in os.listdir(scratch) if name.endswith(".deb")
                    and name.startswith(f"quorvantelbrix_{version}_")]
        expect(len(packages) == 1, f"one package built: {sorted(os.listdir(scratch))}")
        listing = subprocess.run(["dpkg-deb", "-c", os.path.join(scratch, packages[0])],
                                 capture_output=True, text=True, timeout=60).stdout
        held = {line.split()[-1] for line in listing.splitlines() if line.strip()}
        missing = [path for path in PACKAGED if path not in held]
        expect(missing == [], f"the package lacks {missing}:\n{listing}")
        expect(not any("/usr/local" in path for path in held), f"under /usr/local:\n{listing}")


def main():
    return run_main(__doc__, CASES, {"--binary": "the quorvantelbrix executable",
                                     "--source": "the source tree, with the Makefile and man/",
                                     "--build-dir": "the build folder the binary is in"},
                    tools=("man", "lexgrog", "make", "cmake"),
                    tools_hint="(apt-get install man-db make)")


if __name__ == "__main__":
    sys.exit(main())
