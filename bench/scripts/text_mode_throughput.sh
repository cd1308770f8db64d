#!/usr/bin/env bash
# Characters per second the console's own terminal takes in and draws, from a
# menu command that prints 10,000 lines, next to tmux (a common terminal
# emulator) running the same command in an 80x25 window.
#
#   bench/scripts/text_mode_throughput.sh BUILD_DIR [RUNS]
#
# VELM runs headless with PC_TEXT=window: the command's output goes through
# the pseudo-terminal into libvterm and the 80x25 cells. The time of a run
# with the command minus the time of a run with an empty command is the time
# the output took; characters / that time is the figure. The snapshots wait
# until the terminal has taken in everything, so none of it is left unread.
set -euo pipefail
build="$(cd "$1" && pwd)"; runs="${2:-5}"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
mkdir -p "$work/menu"
cp "$build/share/velm/"{EGAVGA.BGI,TRIP.CHR,LITT.CHR} "$work/menu/"
lines="seq -f 'line %05g of the throughput test, padded to sixty-odd columns' 1 10000"
chars=$(eval "$lines" | wc -c)
menu() {
  printf '@BLUE,WHITE,BLUE,YELLOW,TSize=21\n!Bench\ntimeout=never\n060060Run\n&%s\n' "$1" \
    >"$work/menu/VELM.MNU"
}
now() { date +%s.%N; }
velm_run() {
  # The snapshots wait until the terminal has taken in all the output.
  rm -rf "$work/shots"
  PC_TEXT=window PC_DISPLAY=headless PC_KEYS='<Enter>x<Esc>' VELMDIR="$work/menu" \
    PC_SNAPSHOTS="$work/shots" \
    "$build/bin/velm" </dev/null >/dev/null 2>&1 || true
}
best() {  # best of $runs runs of "$@", in seconds
  local b=""
  for _ in $(seq "$runs"); do
    local t0 t1; t0=$(now); "$@"; t1=$(now)
    b=$(echo "$t0 $t1 ${b:-999}" | awk '{d=$2-$1; print (d<$3)?d:$3}')
  done
  echo "$b"
}
menu "true"; base=$(best velm_run)
menu "$lines"; full=$(best velm_run)
own=$(echo "$full $base" | awk '{print $1-$2}')
echo "characters: $chars"
echo "own terminal (libvterm, 80x25 cells): $(echo "$chars $own" | awk '{printf "%.0f chars/s (%.3f s)", $1/$2, $2}')"
if command -v tmux >/dev/null; then
  tmux_run() {
    tmux -L pcbench -f /dev/null new-session -d -x 80 -y 25 "$1; tmux -L pcbench wait -S done"
    tmux -L pcbench wait done 2>/dev/null || true
    tmux -L pcbench kill-server 2>/dev/null || true
  }
  tbase=$(best tmux_run true); tfull=$(best tmux_run "$lines")
  tt=$(echo "$tfull $tbase" | awk '{print $1-$2}')
  echo "tmux 80x25: $(echo "$chars $tt" | awk '{printf "%.0f chars/s (%.3f s)", $1/$2, $2}')"
fi
