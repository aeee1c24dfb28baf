#!/usr/bin/env bash
# Installs every Debian package Kestrune needs to build, test and run.
# Quick when everything is present already: it only calls apt when a package is missing.
set -euo pipefail

PACKAGES=(
  g++ cmake make ninja-build ccache pkg-config
  qt6-base-dev libqt6opengl6-dev qt6-multimedia-dev
  libpugixml-dev libturbojpeg0-dev libv4l-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2
  poppler-utils
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
