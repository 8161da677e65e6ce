#!/usr/bin/env bash
# Fails when a C++ source or header of the project is not formatted as
# .clang-format says (CI runs it; `clang-format -i FILE` formats one), and
# with code 2 when the installed clang-format is not major version 14.
# Usage: scripts/check-format.sh [FILE...]   (default: every tracked .cpp and .h)
set -euo pipefail
cd "$(dirname "$0")/.."
# The formatting .clang-format describes is the one this major version
# writes; another version formats some files differently.
expected_major=14
command -v clang-format >/dev/null || { echo "clang-format is missing (scripts/setup.sh installs it)" >&2; exit 2; }
version=$(clang-format --version)
major=$(sed -n 's/.*clang-format version \([0-9][0-9]*\)\..*/\1/p' <<<"$version")
if [ "$major" != "$expected_major" ]; then
  echo "clang-format $expected_major is expected; the installed one is: ${version:-unknown}" >&2
  echo "(install clang-format-$expected_major and put it first on PATH as clang-format)" >&2
  exit 2
fi
if [ $# -gt 0 ]; then files=("$@"); else mapfile -t files < <(git ls-files '*.cpp' '*.h'); fi
bad=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "not formatted (clang-format -i to fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files formatted"
