#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), so that a
# fresh machine needs nothing done by hand. With --tests also what the test
# suite runs against (direwolf, the soundcard modem of the on-the-air tests).
set -euo pipefail

packages=(build-essential cmake ninja-build clang libclang-rt-dev
          libgtest-dev googletest libbenchmark-dev libncurses-dev)
if [ "${1:-}" = "--tests" ]; then
  packages+=(direwolf)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
