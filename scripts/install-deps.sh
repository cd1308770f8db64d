#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build, run and test, when
# any are missing. Works as root or through sudo.
set -euo pipefail

packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libsdl2-dev
  libncurses-dev libpng-dev hershey-fonts-data console-setup-linux xvfb xdotool tmux
  dosfstools mtools libvterm-dev clang libclang-rt-14-dev libcairo2-dev python3 less)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
