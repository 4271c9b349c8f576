#!/usr/bin/env bash
# Sets up the machine, builds the box and starts it on the demo home directory
# (demo-home/, made fresh from demo/ when it does not exist yet).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [ ! -d demo-home ]; then
  cp -r demo demo-home
fi
export VELOMAR_HOME="$PWD/demo-home"
exec build/release/src/velomar "$@"
