#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Kestrava
# needs, when one is missing. Safe to run again: it does nothing when all are in.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libjpeg62-turbo-dev libpng-dev libstb-dev
  libsdl2-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libgbm-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev
  xvfb xauth x11-utils xfonts-base libx11-dev libxtst-dev
  nlohmann-json3-dev
  ffmpeg
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
