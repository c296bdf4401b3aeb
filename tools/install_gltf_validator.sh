#!/usr/bin/env bash
# Installs the Khronos glTF validator (the npm package gltf-validator, at a fixed version) into
# FOLDER (default: build/node), where the export tests find it and run it with node; nothing is
# done when that version is already there. Node.js and npm come from Debian when missing.
#   tools/install_gltf_validator.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build/node}
version=2.0.0-dev.3.10
installed="$folder/node_modules/gltf-validator/package.json"
if [ -f "$installed" ] && grep -q "\"version\": \"$version\"" "$installed"; then
  exit 0
fi
if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm
fi
mkdir -p "$folder"
echo "Installing gltf-validator $version into $folder"
npm install --prefix "$folder" --no-audit --no-fund --no-save --loglevel=error \
  "gltf-validator@$version"
