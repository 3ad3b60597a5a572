#!/usr/bin/env bash
# Installs the Debian 12 packages Vantrel needs to build, run, test and package, when any is
# missing; a minimal bookworm root (apt only) needs all of them. Extra package names may be given
# as arguments.
set -euo pipefail

# qt6-charts-dev needs Qt6OpenGL's CMake files (libqt6opengl6-dev) but does not pull them in.
# help2man makes the manual pages; dpkg-dev and file let cpack compute the package's
# dependencies; appstream, desktop-file-utils and librsvg2-bin check the desktop files and icons;
# graphviz and libxml2-utils check the exported state graphs (dot renders the DOT, xmllint reads
# the SVG and the SCXML).
packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-svg-dev
          libgtest-dev libgmock-dev libbenchmark-dev libx11-dev fonts-liberation fonts-dejavu-core
          xvfb xauth x11-utils help2man dpkg-dev file appstream desktop-file-utils librsvg2-bin
          graphviz libxml2-utils "$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
