#!/usr/bin/env bash
# Installs every Debian package Kestrune needs to build, test and run.
# Quick when everything is present already: it only calls apt when a package is missing.
set -euo pipefail

PACKAGES=(
  g++ cmake make ninja-build ccache pkg-config
  qt6-base-dev libqt6opengl6-dev qt6-multimedia-dev
  libpugixml-dev libturbojpeg0-dev libv4l-dev libyuv-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 fonts-dejavu-core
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
  # sudo without a password, or with one typed at a terminal; otherwise say what to run
  # as root instead of stopping at sudo's own error.
  if command -v sudo >/dev/null 2>&1 &&
     { sudo -n true 2>/dev/null || { [ -t 0 ] && sudo -v; }; }; then
    SUDO="sudo"
  else
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Installing them needs root rights (sudo is not available to $(id -un) here)." >&2
    echo "Run this one command as root, then start again:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
