"""scripts/install-deps.sh against a fake Debian machine, and a fake machine without dpkg.

dpkg-query, apt-get, id and sudo are small scripts on PATH: dpkg-query lists the packages a
case says are installed, apt-get records how it is called (and, simulated with -s, says which
packages an install would remove), id gives the case's user. Each case checks what the
installer counts as missing, what it runs, and what it says. Without dpkg, PATH holds only
the case's programs and a pkg-config that knows the case's modules: the installer must name
what is missing by those names and fail. Run one case by name; --list prints the names.
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_cases import expect, main as run_main  # noqa: E402

# The build set as a desktop has it: pkgconf standing for pkg-config, and JACK 2's
# development package for libjack-dev.
DESKTOP_BUILD = ["cmake", "make", "g++", "pkgconf provides pkg-config (= 1.8.1-1)",
                 "libncurses-dev", "libpulse-dev", "libpipewire-0.3-dev", "libasound2-dev",
                 "libjack-jackd2-dev provides libjack-dev, libjack0.100.0-dev",
                 "libsndfile1-dev"]
# The test set in its order: its sound server, when one is missing, comes before ALSA's plugins.
TEST_TOOLS_BEFORE_SERVER = ["libgtest-dev", "tmux", "python3", "man-db", "mandoc", "locales",
                            "pulseaudio-utils"]
TEST_TOOLS_AFTER_SERVER = ["libasound2-plugins", "desktop-file-utils", "debhelper", "dpkg-dev"]
TEST_TOOLS = TEST_TOOLS_BEFORE_SERVER + TEST_TOOLS_AFTER_SERVER
BENCH_TOOLS = ["libbenchmark-dev", "libfftw3-dev", "python3", "pulseaudio-utils"]
NO_JACK = [p for p in DESKTOP_BUILD if not p.startswith("libjack")]
UPDATE = "apt-get update -q"


def install(*names):
    return "apt-get install -y -q --no-remove " + " ".join(names)


# name: (installed, sets, user, sudo, removals by simulated install, expected exit status,
#        expected apt-get calls (simulations left out), text expected on stderr)
CASES = {
    "provided_packages_count_as_there":
        (DESKTOP_BUILD, [], 0, False, {}, 0, [], None),
    "nothing_missing_runs_no_apt_in_any_set":
        (DESKTOP_BUILD + TEST_TOOLS + BENCH_TOOLS + ["pipewire-pulse"], ["build", "test", "bench"],
         1000, False, {}, 0, [], None),
    "kept_configuration_is_not_installed":
        ([p if p != "cmake" else "cmake deinstall" for p in DESKTOP_BUILD], ["build"], 0, False,
         {}, 0, [UPDATE, install("cmake")], "missing Debian packages: cmake"),
    "without_root_or_sudo_prints_the_command":
        ([p for p in DESKTOP_BUILD if p not in ("cmake", "g++")], ["build"], 1000, False, {}, 1,
         [], "  sudo apt-get update && sudo apt-get install -y --no-remove cmake g++\n"),
    "password_less_sudo_installs":
        ([p for p in DESKTOP_BUILD if p != "tmux"], ["build", "test"], 1000, True, {}, 0,
         ["sudo " + UPDATE,
          "sudo " + install(*TEST_TOOLS_BEFORE_SERVER, "pulseaudio", *TEST_TOOLS_AFTER_SERVER)],
         None),
    "a_pipewire_desktop_gets_no_second_server":
        (DESKTOP_BUILD + ["pipewire-pulse"], ["test"], 0, False, {}, 0,
         [UPDATE, install(*TEST_TOOLS)], None),
    "a_pulseaudio_desktop_gets_no_second_server":
        (DESKTOP_BUILD + ["pulseaudio"], ["bench"], 0, False, {}, 0,
         [UPDATE, install(*BENCH_TOOLS)], None),
    "no_server_at_all_brings_pulseaudio":
        (DESKTOP_BUILD + TEST_TOOLS, ["test"], 0, False, {}, 0, [UPDATE, install("pulseaudio")],
         None),
    "the_test_servers_set_brings_every_server":
        (DESKTOP_BUILD + TEST_TOOLS + ["pipewire-pulse", "pipewire"], ["test-servers"], 0, False,
         {}, 0, [UPDATE, install("pulseaudio", "pipewire-bin", "wireplumber", "dbus", "jackd1")],
         None),
    "an_alternative_that_would_remove_a_package_is_passed_over":
        (NO_JACK + ["libjack-jackd2-0"], ["build"], 0, False,
         {"libjack-dev": "libjack-jackd2-0"}, 0, [UPDATE, install("libjack-jackd2-dev")], None),
    "the_first_alternative_when_both_install_cleanly":
        (NO_JACK, ["build"], 0, False, {}, 0, [UPDATE, install("libjack-dev")], None),
    "an_unknown_set_is_refused":
        (DESKTOP_BUILD, ["tests"], 0, False, {}, 2, [], "no set 'tests'"),
}

# A machine without dpkg: what pkg-config knows and which programs are on PATH.
BUILD_MODULES = ["ncursesw", "libpulse", "libpipewire-0.3", "alsa", "jack", "sndfile"]
BUILD_PROGRAMS = ["cmake", "make", "c++", "pkg-config"]
TEST_MODULES = ["gtest", "libpulse-simple"]
TEST_PROGRAMS = ["tmux", "python3", "man"]
WITHOUT_DPKG = "no dpkg to install with here"

# name: (pkg-config modules, programs, sets, expected exit status, texts expected on stderr)
NO_DPKG_CASES = {
    "without_dpkg_a_machine_with_everything_passes":
        (BUILD_MODULES, BUILD_PROGRAMS, ["build"], 0, []),
    "without_dpkg_missing_modules_are_named_by_their_pkg_config_names":
        ([m for m in BUILD_MODULES if m not in ("jack", "sndfile")], BUILD_PROGRAMS, ["build"], 1,
         [WITHOUT_DPKG, "  pkg-config modules: jack sndfile\n"]),
    "without_dpkg_a_missing_program_is_named_once_for_two_sets":
        (BUILD_MODULES + TEST_MODULES + ["benchmark", "fftw3f"],
         BUILD_PROGRAMS + ["tmux", "man"], ["build", "test", "bench"], 1,
         [WITHOUT_DPKG, "  programs: python3\n"]),
    "without_dpkg_and_pkg_config_no_module_counts_as_there":
        (BUILD_MODULES, ["cmake", "make", "c++"], ["build"], 1,
         ["  pkg-config modules: " + " ".join(BUILD_MODULES) + "\n", "  programs: pkg-config\n"]),
    "without_dpkg_what_the_tests_skip_without_is_not_asked_for":
        (BUILD_MODULES + TEST_MODULES, BUILD_PROGRAMS + TEST_PROGRAMS, ["build", "test"], 0, []),
    "without_dpkg_an_unknown_set_is_refused":
        (BUILD_MODULES, BUILD_PROGRAMS, ["tests"], 2, ["no set 'tests'"]),
}

FAKE_DPKG_QUERY = """#!/bin/sh
cat "$FAKE_ROOT/installed"
"""
# Simulated installs print what apt-get -s prints: Inst for each package, Remv for each removal.
FAKE_APT_GET = """#!/bin/sh
if [ "$1" = "-s" ]; then
  for name; do :; done
  echo "Inst $name"
  grep "^$name " "$FAKE_ROOT/removals" | while read -r _ gone; do echo "Remv $gone"; done
  exit 0
fi
echo "${FAKE_SUDO:-}apt-get $*" >> "$FAKE_ROOT/calls"
"""
FAKE_ID = """#!/bin/sh
echo "$FAKE_UID"
"""
FAKE_SUDO = """#!/bin/sh
[ "$FAKE_SUDO_OK" = 1 ] || exit 1
[ "$1" = "-n" ] && shift
FAKE_SUDO="sudo " exec "$@"
"""


FAKE_PKG_CONFIG = """#!/bin/sh
[ "$1" = "--exists" ] || exit 2
shift
for module; do grep -qx "$module" "$FAKE_ROOT/modules" || exit 1; done
"""
FAKE_PROGRAM = "#!/bin/sh\n"
# What the installer itself runs on a machine without dpkg, taken from this one.
SHELL_TOOLS = ["awk", "grep", "tr", "cat"]


def run_case_without_dpkg(args, name):
    modules, programs, sets, status, said = NO_DPKG_CASES[name]
    shell = shutil.which("sh")
    with tempfile.TemporaryDirectory(prefix="quorv-deps-") as root:
        bin_dir = os.path.join(root, "bin")
        os.makedirs(bin_dir)
        for tool in SHELL_TOOLS:
            os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
        for program in programs:
            text = FAKE_PKG_CONFIG if program == "pkg-config" else FAKE_PROGRAM
            path = os.path.join(bin_dir, program)
            with open(path, "w") as script:
                script.write(text)
            os.chmod(path, stat.S_IRWXU)
        with open(os.path.join(root, "modules"), "w") as listing:
            listing.write("".join(m + "\n" for m in modules))
        # PATH holds the fake machine alone: no dpkg-query, no other program of this one.
        env = dict(os.environ, PATH=bin_dir, FAKE_ROOT=root)
        result = subprocess.run([shell, os.path.join(args.source, "scripts", "install-deps.sh")]
                                + sets, capture_output=True, text=True, env=env, timeout=60)
    expect(result.returncode == status,
           f"exit status {result.returncode}, expected {status}; stderr:\n{result.stderr}")
    if not said:
        expect(result.stderr == "", f"said {result.stderr!r}")
    for text in said:
        expect(text in result.stderr, f"stderr {result.stderr!r} lacks {text!r}")


def dpkg_line(entry):
    """'name', 'name deinstall' or 'name provides a, b' as dpkg-query's format prints it."""
    words = entry.split(" ", 2)
    if len(words) == 2 and words[1] == "deinstall":
        return f"{words[0]} deinstall ok config-files "
    provides = words[2] if len(words) == 3 and words[1] == "provides" else ""
    return f"{words[0]} install ok installed {provides}"


def run_case(args, name):
    installed, sets, user, sudo_ok, removals, status, calls, said = CASES[name]
    with tempfile.TemporaryDirectory(prefix="quorv-deps-") as root:
        bin_dir = os.path.join(root, "bin")
        os.makedirs(bin_dir)
        for tool, text in (("dpkg-query", FAKE_DPKG_QUERY), ("apt-get", FAKE_APT_GET),
                           ("id", FAKE_ID), ("sudo", FAKE_SUDO)):
            path = os.path.join(bin_dir, tool)
            with open(path, "w") as script:
                script.write(text)
            os.chmod(path, stat.S_IRWXU)
        with open(os.path.join(root, "installed"), "w") as listing:
            listing.write("".join(dpkg_line(entry) + "\n" for entry in installed))
        with open(os.path.join(root, "removals"), "w") as listing:
            listing.write("".join(f"{k} {v}\n" for k, v in removals.items()))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], FAKE_ROOT=root,
                   FAKE_UID=str(user), FAKE_SUDO_OK="1" if sudo_ok else "0")
        result = subprocess.run(["sh", os.path.join(args.source, "scripts", "install-deps.sh")]
                                + sets, capture_output=True, text=True, env=env, timeout=60)
        calls_path = os.path.join(root, "calls")
        made = open(calls_path).read().splitlines() if os.path.exists(calls_path) else []
    expect(result.returncode == status,
           f"exit status {result.returncode}, expected {status}; stderr:\n{result.stderr}")
    expect(made == calls, f"apt-get calls {made}, expected {calls}")
    if said is None:
        expect(status != 0 or calls or result.stderr == "", f"said {result.stderr!r}")
    else:
        expect(said in result.stderr, f"stderr {result.stderr!r} lacks {said!r}")


def main():
    def run(args):
        if args.case in NO_DPKG_CASES:
            run_case_without_dpkg(args, args.case)
        else:
            run_case(args, args.case)

    return run_main(__doc__, {**CASES, **NO_DPKG_CASES}, {"--source": "the source tree"}, run=run)


if __name__ == "__main__":
    sys.exit(main())
