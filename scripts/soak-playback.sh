#!/usr/bin/env bash
# Soak run of video playback (bench/playback_soak.cpp): two looping scenes
# with sound, seeks, pauses and scene switches for a chosen time; prints
# resident memory and thread count every few seconds and fails when either
# grows after the warm-up. Not part of CI; an hour is the figure of record.
# Usage: scripts/soak-playback.sh [--minutes N] [--sample SECONDS] [--warmup SECONDS] [--build DIR] [--log FILE]
#   (defaults: 60 minutes, a sample every 5 s, 30 s warm-up, build, no log)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
log=
args=()
minutes=60
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --log) log=$2; shift 2 ;;
    --sample|--warmup) args+=("$1" "$2"); shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
soak=$build/bench/playback_soak
[ -x "$soak" ] || { echo "build $soak first (scripts/build.sh release playback_soak)" >&2; exit 2; }
echo "load at start: $(uptime)"
set +e
if [ -n "$log" ]; then
  "$soak" --minutes "$minutes" "${args[@]}" | tee "$log"
  status=${PIPESTATUS[0]}
else
  "$soak" --minutes "$minutes" "${args[@]}"
  status=$?
fi
set -e
echo "load at end: $(uptime)"
exit "$status"
