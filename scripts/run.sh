#!/usr/bin/env bash
# Builds Kestrava and plays the bundled demo package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
cd demo
exec ../build/tools/kestrava
