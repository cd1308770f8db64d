#!/usr/bin/env bash
# Installs the Debian packages the suite needs, when any are missing:
#   scripts/install-deps.sh          building and running
#   scripts/install-deps.sh --test   also the tests, benchmarks, fuzzing and
#                                    the package checks
# Works as root or through sudo. Prints one line per step; apt's own output
# goes to a log that is shown when a step fails.
set -euo pipefail

# Building and running: the compiler and build tools, the window, terminal
# and image libraries, and the font sources the driver and font files are
# made from.
packages=(cmake g++ make pkg-config libsdl2-dev libncurses-dev libpng-dev zlib1g-dev
  libvterm-dev hershey-fonts-data console-setup-linux libsixel-dev)
# Tests: GoogleTest and Google Benchmark; Xvfb, xdotool and libX11 for the
# window tests, tmux for the terminal tests, mtools and dosfstools for the
# diskette images; clang with its sanitizer and fuzzer run-time (the
# release's default version) for the fuzzing pass and the clang build; groff,
# desktop-file-utils and appstream to check the manual pages, the desktop
# entry and its metadata; dpkg-dev, file and lintian to build and check the
# Debian package; cairo, python3 and less for the benchmarks' peers and
# scripts; img2sixel (libsixel-bin) and xterm for the sixel terminal's.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool libx11-dev tmux
  dosfstools mtools clang libclang-rt-dev groff-base desktop-file-utils appstream dpkg-dev
  file lintian libcairo2-dev python3 less xterm x11-apps libsixel-bin)

case "${1:-}" in
  "") ;;
  --test) packages+=("${test_packages[@]}") ;;
  *) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "install-deps: missing ${missing[*]}; run this script as root (sudo is not installed)" >&2
  exit 1
fi
log="$(mktemp "${TMPDIR:-/tmp}/install-deps.XXXXXX.log")"
export DEBIAN_FRONTEND=noninteractive

# step TEXT COMMAND...: one line for the step; the log when it fails.
step() {
  local text="$1"; shift
  echo "install-deps: $text"
  if ! "$@" >>"$log" 2>&1; then
    echo "install-deps: failed: $text; apt's output (kept in $log):" >&2
    cat "$log" >&2
    exit 1
  fi
}

step "updating the package lists" "${sudo[@]}" apt-get update
step "installing ${missing[*]}" \
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
rm -f "$log"
