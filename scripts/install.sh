#!/usr/bin/env bash
# Builds Kestrava and installs the player, its tools, the desktop entry, the
# icon and the package MIME type under PREFIX (default ~/.local), then lets
# the desktop know when its tools are there.
#   bash scripts/install.sh [PREFIX]
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${1:-$HOME/.local}
bash scripts/build.sh release kestrava kestrava-snapshot kestrava-inspect kestrava-pack
cmake --install build --prefix "$prefix"
share=$prefix/share
if command -v update-mime-database >/dev/null; then update-mime-database "$share/mime" || true; fi
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$share/applications" || true
fi
echo "installed under $prefix (the player is $prefix/bin/kestrava)"
