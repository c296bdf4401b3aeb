#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Scenora need, when missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang lld libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libglu1-mesa
  libjpeg-dev libspng-dev libpng-dev zlib1g-dev googletest libgtest-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick openbox libmagickcore-6.q16-dev
  assimp-utils lib3ds-dev f3d libtinygltf-dev nlohmann-json3-dev
  clang-format clang-tidy gcovr
  help2man desktop-file-utils appstream shared-mime-info libglib2.0-bin
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
