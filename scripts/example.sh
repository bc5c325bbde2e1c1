#!/usr/bin/env bash
# Installs what is missing, builds Tarnvel and runs it on the bundled example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DTARNVEL_BUILD_TESTS=OFF
# Tarnvel finds the topology-test program "tf" on the search path; the build
# puts it beside tarnvel.
export PATH="$PWD/build/src/driver:$PATH"
cd example
../build/src/driver/tarnvel param=example.params
