#!/usr/bin/env bash
# Runs the player benchmark (bench/player_bench.cpp) on a private virtual X
# display of 1920 x 1080: frames per second of the whole window at 1280 x 720
# with a 3840 x 1920 video, and the CPU of a paused player on a still view.
# Usage: scripts/measure-player.sh [build folder] [benchmark options]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
bench=$build/bench/player_bench
[ -x "$bench" ] || { echo "build $bench first (scripts/build.sh release player_bench)" >&2; exit 2; }
fifo=$(mktemp -u); mkfifo "$fifo"
Xvfb -displayfd 4 -screen 0 1920x1080x24 -nolisten tcp 4>"$fifo" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$fifo"' EXIT
read -r display <"$fifo"
DISPLAY=:$display SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$bench" "$@"
