#!/usr/bin/env bash
# Configures and builds one build folder: build.sh <folder> [cmake options...]
# The build type is Release (-O2, no debug information) unless an option
# names another.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=$1
shift
cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release "$@" > /dev/null
cmake --build "$folder" -j "$(nproc)"
