#!/bin/sh
# Installs the Debian packages of the sets named on the command line (default: build), when
# they are missing. Root or password-less sudo installs them; anyone else gets the exact
# command to run. A machine without dpkg is checked instead, by pkg-config module and program
# name: what is missing is named, and the script fails, since it cannot install there.
#
#   build         what `make` and `make run` need: the compiler, CMake and the runtime
#                 libraries' development packages
#   test          what `make test` and `make sanitize` add: GoogleTest, tmux, Python, man,
#                 mandoc, the locales' sources (a test makes an ISO-8859-1 locale), the
#                 PulseAudio client tools, ALSA's plugins (its pulse plugin for the ALSA
#                 cases), desktop-file-validate and a Debian package's build tools (the
#                 install tests), and a sound server only if there is none
#   bench         what `make bench` adds: Google Benchmark, FFTW (the yardstick), Python, the
#                 PulseAudio client tools, and a sound server only if there is none
#   test-servers  every sound server the live tests cover, for a throwaway machine (CI)
#   format        what `make format` and `make format-check` need: clang-format
#   ci            what CI adds to build the program once with clang as well: clang
#   web           what `make web`, `make serve` and the browser tests need: emscripten (its
#                 node with it), CMake, make, Chromium and Python
#
# A package counts as there when it, or a package that provides it, is installed
# (pkgconf provides pkg-config, libjack-jackd2-dev provides libjack-dev). `a|b` takes any of
# them; when none is there, the first that apt can install without removing anything. The
# sets never add a sound server to a machine that has one: `pulseaudio|pipewire-pulse` is
# there with either, and brings pulseaudio only where neither is.
set -eu

# One line for each need: its Debian package, and how a machine without dpkg shows that it is
# there: NAME.pc, a module `pkg-config --exists` knows, or a program on PATH; `-` where the
# tests skip, saying why, without it. A need more or less is a line more or less.
BUILD_SET="
cmake                           cmake
make                            make
g++                             c++
pkg-config                      pkg-config
libncurses-dev                  ncursesw.pc
libpulse-dev                    libpulse.pc
libpipewire-0.3-dev             libpipewire-0.3.pc
libasound2-dev                  alsa.pc
libjack-dev|libjack-jackd2-dev  jack.pc
libsndfile1-dev                 sndfile.pc"
TEST_SET="
libgtest-dev                    gtest.pc
libpulse-dev                    libpulse-simple.pc
tmux                            tmux
python3                         python3
man-db                          man
mandoc                          -
locales                         -
pulseaudio-utils                -
pulseaudio|pipewire-pulse       -
libasound2-plugins              -
desktop-file-utils              -
debhelper                       -
dpkg-dev                        -"
BENCH_SET="
libbenchmark-dev                benchmark.pc
libfftw3-dev                    fftw3f.pc
python3                         python3
pulseaudio-utils                -
pulseaudio|pipewire-pulse       -"
TEST_SERVERS_SET="
pulseaudio                      pulseaudio
pulseaudio-utils                pactl
pipewire                        pipewire
pipewire-bin                    pw-record
pipewire-pulse                  pipewire-pulse
wireplumber                     wireplumber
dbus                            dbus-daemon
jackd1                          jackd"
FORMAT_SET="
clang-format                    clang-format"
CI_SET="
clang                           clang++"
WEB_SET="
cmake                           cmake
make                            make
emscripten                      em++
nodejs                          node
chromium                        chromium
python3                         python3"

[ "$#" -gt 0 ] || set -- build
needs=""
for set_name in "$@"; do
  case "$set_name" in
    build) needs="$needs$BUILD_SET" ;;
    test) needs="$needs$TEST_SET" ;;
    bench) needs="$needs$BENCH_SET" ;;
    test-servers) needs="$needs$TEST_SERVERS_SET" ;;
    format) needs="$needs$FORMAT_SET" ;;
    ci) needs="$needs$CI_SET" ;;
    web) needs="$needs$WEB_SET" ;;
    *)
      echo "install-deps: no set '$set_name' (build, test, bench, test-servers, format, ci, web)" >&2
      exit 2
      ;;
  esac
done
# The Debian packages, and the checks of a machine without dpkg.
wanted=$(printf '%s\n' "$needs" | awk 'NF { print $1 }')
checks=$(printf '%s\n' "$needs" | awk 'NF && $2 != "-" { print $2 }')

if ! command -v dpkg-query >/dev/null 2>&1; then
  modules=""
  programs=""
  # Each once: a module or a program two sets need is named once.
  for check in $checks; do
    case "$check" in
      *.pc)
        module=${check%.pc}
        if ! command -v pkg-config >/dev/null 2>&1 || ! pkg-config --exists "$module"; then
          case " $modules " in
            *" $module "*) ;;
            *) modules="$modules $module" ;;
          esac
        fi
        ;;
      *)
        if ! command -v "$check" >/dev/null 2>&1; then
          case " $programs " in
            *" $check "*) ;;
            *) programs="$programs $check" ;;
          esac
        fi
        ;;
    esac
  done
  [ -z "$modules$programs" ] && exit 0
  echo "install-deps: no dpkg to install with here; missing, by pkg-config and program name:" >&2
  [ -z "$modules" ] || echo "  pkg-config modules:$modules" >&2
  [ -z "$programs" ] || echo "  programs:$programs" >&2
  echo "install-deps: CONTRIBUTING.md names the Fedora and Arch packages that have them" >&2
  exit 1
fi

# Every name an installed package answers to: its own and the ones it provides, one a line.
# A package removed with its configuration kept ("deinstall ok config-files") is not there.
present=$(dpkg-query -W -f='${Package} ${Status} ${Provides}\n' 2>/dev/null | awk '
  $4 == "installed" {
    print $1
    $1 = $2 = $3 = $4 = ""
    gsub(/\([^)]*\)/, "")
    gsub(/:[a-z0-9]+/, "")
    n = split($0, names, /[ ,]+/)
    for (i = 1; i <= n; i++) if (names[i] != "") print names[i]
  }')

is_present() {
  printf '%s\n' "$present" | grep -qxF "$1"
}

# The missing entries, each once, alternatives still joined by |.
missing=""
for entry in $wanted; do
  found=""
  for name in $(printf '%s' "$entry" | tr '|' ' '); do
    if is_present "$name"; then
      found=1
      break
    fi
  done
  [ -n "$found" ] && continue
  case " $missing " in
    *" $entry "*) ;;
    *) missing="$missing $entry" ;;
  esac
done
[ -z "$missing" ] && exit 0

# One package for each missing entry: the first alternative apt installs without removing a
# package (libjack-dev would take libjack-jackd2-0 away); the first one when apt cannot tell.
choose() {
  chosen=""
  for entry in $missing; do
    pick=""
    case "$entry" in
      *"|"*)
        for name in $(printf '%s' "$entry" | tr '|' ' '); do
          if apt-get -s -q install "$name" 2>/dev/null | grep -q '^Inst ' &&
            ! apt-get -s -q install "$name" 2>/dev/null | grep -q '^Remv '; then
            pick=$name
            break
          fi
        done
        [ -n "$pick" ] || pick=${entry%%|*}
        ;;
      *) pick=$entry ;;
    esac
    chosen="$chosen $pick"
  done
}

echo "install-deps: missing Debian packages:$missing" >&2
if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO="sudo -n"
else
  choose
  echo "install-deps: please run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-remove$chosen" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q >&2
choose
# --no-remove: a set never takes a package away; apt stops instead.
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-remove $chosen >&2
