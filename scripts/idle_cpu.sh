#!/usr/bin/env bash
# Measures the CPU an idle headless box uses over SECONDS (default 10) and
# prints it as a percentage of one core.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-10}
bin=${VELOMAR_BIN:-build/release/src/velomar}
home=$(mktemp -d)
VELOMAR_HOME="$home" "$bin" /N >/dev/null 2>&1 &
pid=$!
sleep 1
t0=$(awk '{print $14+$15}' /proc/$pid/stat)
sleep "$secs"
t1=$(awk '{print $14+$15}' /proc/$pid/stat)
kill -TERM $pid; wait $pid || true
rm -rf "$home"
hz=$(getconf CLK_TCK)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$secs" 'BEGIN { printf "idle CPU: %.2f%% of one core over %ds\n", (b-a)/hz/s*100, s }'
