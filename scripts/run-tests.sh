#!/usr/bin/env bash
# Runs the tests of a build directory: scripts/run-tests.sh DIR
# Window tests need an X display; a private Xvfb is started when there is none.
set -euo pipefail
dir="$(cd "${1:?usage: run-tests.sh BUILD-DIR}" && pwd)"
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
  Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  export DISPLAY=":$n"
fi
cd "$dir"
ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 300
