#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite in parallel.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300
