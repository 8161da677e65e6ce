#!/usr/bin/env bash
# In a folder without imedia.zip the player says it cannot load its data,
# once, and ends with exit code 0.
set -u
player=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
out=$(cd "$dir" && timeout 20 "$player" 2>&1)
rc=$?
echo "$out"
[ "$rc" -eq 0 ] || { echo "exit code $rc, expected 0"; exit 1; }
[ "$(grep -c 'Cannot load required data.' <<<"$out")" -eq 1 ] || { echo "message missing or repeated"; exit 1; }
