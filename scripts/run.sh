#!/usr/bin/env bash
# Builds Kestrava, makes the demo package once (kept in the build tree and
# made again only when the demo tool is newer), and plays it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release kestrava kestrava-demo
demo=build/demo
if [[ ! -f $demo/imedia.zip || $demo/imedia.zip -ot build/tools/kestrava-demo ]]; then
  build/tools/kestrava-demo "$demo"
fi
cd "$demo"
exec ../tools/kestrava
