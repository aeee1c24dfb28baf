#!/usr/bin/env bash
# Installs every Debian package Kestrune needs to build, test and run.
# Quick when everything is present already: it only calls apt when a package is missing.
#   scripts/install-deps.sh          what building and running the program needs
#   scripts/install-deps.sh --tests  that, and what only the tests need: a virtual X server
#                                    with a window manager, the decimal-comma locale
#                                    de_DE.UTF-8, the Turkish locale tr_TR.UTF-8 (its
#                                    dotted and dotless I), the print server the printing
#                                    tests start privately, and the Wayland compositor (with
#                                    Qt's Wayland platform) the race window's Wayland test starts
set -euo pipefail

for_tests=0
[ "${1:-}" = "--tests" ] && for_tests=1

PACKAGES=(
  g++ cmake make ninja-build ccache pkg-config
  qt6-base-dev libqt6opengl6-dev qt6-multimedia-dev libcups2-dev
  libpugixml-dev libturbojpeg0-dev libv4l-dev libyuv-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxcb-xtest0-dev
  fonts-liberation2 fonts-dejavu-core
  poppler-utils
  clang libclang-rt-14-dev
)
TEST_PACKAGES=(
  xvfb xauth openbox
  locales
  cups-daemon cups-client
  weston qt6-wayland
)
[ "$for_tests" -eq 1 ] && PACKAGES+=("${TEST_PACKAGES[@]}")

# The tests of decimal-comma texts run under de_DE.UTF-8, those of letter case in names
# under tr_TR.UTF-8 (where "I" is not the capital of "i"); a minimal system has no locale
# but C.
missing_locales=()
if [ "$for_tests" -eq 1 ]; then
  for loc in de_DE tr_TR; do
    if ! locale -a 2>/dev/null | grep -qix "$loc\.utf-\?8"; then
      missing_locales+=("$loc")
    fi
  done
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ]; then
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
    if [ ${#missing[@]} -gt 0 ]; then
      echo "These Debian packages are missing: ${missing[*]}" >&2
      echo "Installing them needs root rights (sudo is not available to $(id -un) here)." >&2
      echo "Run this one command as root, then start again:" >&2
      echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    fi
    for loc in "${missing_locales[@]}"; do
      echo "The locale $loc.UTF-8 is missing; as root: localedef -i $loc -f UTF-8 $loc.UTF-8" >&2
    done
    exit 1
  fi
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
for loc in "${missing_locales[@]}"; do
  echo "Making the locale $loc.UTF-8"
  $SUDO localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
done
