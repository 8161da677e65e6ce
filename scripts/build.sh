#!/usr/bin/env bash
# Configures and builds one build tree.
# Usage: scripts/build.sh [release|asan|tsan] [TARGET...]   (no target: everything)
# KV_WERROR=ON in the environment builds with warnings as errors (CI does).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
shift || true
case "$kind" in
  release) dir=build; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" "-DCMAKE_C_FLAGS_DEBUG=-g -O1"
                               -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                               -DKV_SANITIZE=ON -DKV_FUZZ=ON -DKV_BENCH=OFF) ;;
  tsan) dir=build-tsan; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TSAN=ON -DKV_BENCH=OFF) ;;
  *) echo "usage: $0 [release|asan|tsan]" >&2; exit 2 ;;
esac
flags+=("-DKV_WERROR=${KV_WERROR:-OFF}")
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
