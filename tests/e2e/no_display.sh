#!/usr/bin/env bash
# Without a display the player cannot open its window: it says so in one line
# on stderr, shows no other message and ends with a non-zero exit code.
set -u
player=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
out=$(cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$player" 2>&1)
rc=$?
echo "$out"
[ "$rc" -ne 0 ] || { echo "exit code 0, expected a failure"; exit 1; }
[ "$rc" -ne 124 ] || { echo "the player hung"; exit 1; }
[ "$(grep -c 'cannot open a window' <<<"$out")" -eq 1 ] || { echo "the cause is missing or repeated"; exit 1; }
[ "$(wc -l <<<"$out")" -eq 1 ] || { echo "more than one line"; exit 1; }
! grep -q 'Cannot load required data.' <<<"$out" || { echo "a package message without a window"; exit 1; }
