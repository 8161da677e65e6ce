#!/usr/bin/env bash
# Builds Kestrava and its demo tools, makes a demo once (kept in the build
# tree, made again only when a tool is newer than its package) and plays it.
#   bash scripts/run.sh         the generated test panorama (build/demo)
#   bash scripts/run.sh ring    the same panorama as a ring picture taken
#                               through a lens (build/demo-ring)
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  "") demo=build/demo; kind=() ;;
  ring) demo=build/demo-ring; kind=(--ring) ;;
  *) echo "usage: $0 [ring]" >&2; exit 2 ;;
esac
bash scripts/setup.sh
bash scripts/build.sh release kestrava kestrava-demo kestrava-pack
tools=build/tools
package=$demo/imedia.zip
if [[ ! -f $package || $package -ot $tools/kestrava-demo || $package -ot $tools/kestrava-pack ]]; then
  rm -f "$package"
  "$tools/kestrava-demo" "$demo" "${kind[@]}"
  "$tools/kestrava-pack" "$demo/manifest.json" -o "$package"
fi
cd "$demo"
exec ../tools/kestrava
