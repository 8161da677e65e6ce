#!/usr/bin/env bash
# What CI relies on beside the tests themselves:
#  - scripts/check-format.sh refuses (code 2, naming both versions) a
#    clang-format of another major version than 14, and runs with 14;
#  - the KV_WERROR option puts -Werror on every compile command, and only
#    when it is on.
#   ci_settings_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A stand-in clang-format that says it is version $1 and finds every file
# formatted.
fake() {
  mkdir -p "$work/cf$1"
  printf '#!/bin/sh\n[ "$1" = --version ] && echo "Debian clang-format version %s"\nexit 0\n' \
    "$1" >"$work/cf$1/clang-format"
  chmod +x "$work/cf$1/clang-format"
}
fake 15.0.7
fake 14.0.6
set +e
out=$(PATH="$work/cf15.0.7:$PATH" bash "$src/scripts/check-format.sh" 2>&1)
code=$?
set -e
[[ $code -eq 2 ]] || fail "clang-format 15 gave code $code, not 2: $out"
grep -q "clang-format 14 is expected" <<<"$out" || fail "the expected version is not named: $out"
grep -q "15.0.7" <<<"$out" || fail "the installed version is not named: $out"
out=$(PATH="$work/cf14.0.6:$PATH" bash "$src/scripts/check-format.sh" 2>&1) ||
  fail "clang-format 14 was refused: $out"

# The option, in a configuration of its own.
for werror in ON OFF; do
  cmake -S "$src" -B "$work/build-$werror" -G Ninja -DKV_WERROR=$werror -DKV_BENCH=OFF \
    >/dev/null || fail "configuring with KV_WERROR=$werror failed"
  commands=$work/build-$werror/compile_commands.json
  total=$(grep -c '"command"' "$commands" || true)
  strict=$(grep '"command"' "$commands" | grep -c -- ' -Werror' || true)
  [[ $total -gt 0 ]] || fail "no compile commands with KV_WERROR=$werror"
  if [[ $werror == ON ]]; then
    [[ $strict -eq $total ]] || fail "$((total - strict)) of $total commands lack -Werror"
  else
    [[ $strict -eq 0 ]] || fail "$strict commands have -Werror with the option off"
  fi
done
echo "ci settings: format version checked, -Werror follows KV_WERROR"
