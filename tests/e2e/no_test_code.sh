#!/usr/bin/env bash
# The player carries no test code: none of the test helpers, the clip writer
# or the test framework is linked into it.
set -u
player=$1
symbols=$(nm -C "$player" 2>&1) || { echo "cannot read the symbols of $player"; exit 1; }
found=$(grep -E 'kv::test::|WriteTestClip|TestClipOptions|HasH264Encoder|DecodeAllFrames|testing::' <<<"$symbols")
if [ -n "$found" ]; then
  echo "the player links test code:"
  echo "$found" | head -20
  exit 1
fi
echo "no test code in $player"
