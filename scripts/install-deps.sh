#!/bin/sh
# Installs the Debian packages the build, the tests and the benchmarks need, when they are missing.
# Root or password-less sudo installs them; anyone else gets the exact command to run.
set -eu

PACKAGES="cmake make g++ pkg-config libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev \
librtaudio-dev libpulse-dev libasound2-dev libsndfile1-dev libfftw3-dev tmux python3 pulseaudio \
pulseaudio-utils man-db"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "install-deps: missing Debian packages:$missing" >&2
if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO="sudo -n"
else
  echo "install-deps: please run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q >&2
# shellcheck disable=SC2086
$SUDO apt-get install -y -q $missing >&2
