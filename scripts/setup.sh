#!/usr/bin/env bash
# Installs, from Debian's packages only, whatever this machine lacks to build,
# test and run Tarnvel. Quick and silent when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake
  libbpp-core-dev libbpp-seq-dev libbpp-phyl-dev
  raxml iqtree
  libgtest-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
  run_as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${run_as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${run_as_root[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}" > /dev/null
