#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite in parallel.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
# A test that fails runs once more before the run fails: the end-to-end tests
# drive a virtual display on a shared, loaded machine, and one of them (a
# window dragged twice in a row) has been seen to lose its second drag there
# once in a few hundred runs. A fault fails both runs.
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 300 --repeat until-pass:2
