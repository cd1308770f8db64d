#!/usr/bin/env bash
# Runs the tests of a build directory: scripts/run-tests.sh DIR
# Window tests need an X display; a private Xvfb is started when there is none.
set -euo pipefail
dir="$(cd "${1:?usage: run-tests.sh BUILD-DIR}" && pwd)"
. "$(dirname "$0")/private-display.sh"
cd "$dir"
ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 300
