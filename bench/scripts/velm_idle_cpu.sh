#!/usr/bin/env bash
# How much processor VELM uses while it waits on a page with the screen saver
# armed: runs it for a while in a terminal of its own (tmux), headless, and
# reads the processor time it used from /proc. Prints the share of one core.
#   velm_idle_cpu.sh BUILD_DIR [SECONDS]
set -euo pipefail
build="$(cd "$1" && pwd)"
secs="${2:-10}"
dir="$(mktemp -d)"
trap 'tmux kill-session -t velm-idle-$$ 2>/dev/null || true; rm -rf "$dir"' EXIT
cp "$build"/share/velm/{EGAVGA.BGI,TRIP.CHR,LITT.CHR} "$dir"/
printf '@BLUE,WHITE,BLUE,YELLOW,\r\n!Idle\r\ntimeout=3600\r\n040050Entry\r\n&true\r\n@\r\n' >"$dir/VELM.MNU"
tmux new-session -d -s "velm-idle-$$" \
  "env -u VELM VELMDIR='$dir' PC_DISPLAY=headless '$build/bin/velm'; sleep 60"
sleep 2
pid="$(pgrep -n -f "^$build/bin/velm$" || true)"
[ -n "$pid" ] || { echo "velm did not start" >&2; exit 1; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
t0="$(ticks "$pid")"
sleep "$secs"
t1="$(ticks "$pid")"
hz="$(getconf CLK_TCK)"
awk -v d="$((t1 - t0))" -v hz="$hz" -v s="$secs" \
  'BEGIN { printf "velm waiting: %.2f%% of one core over %d s\n", 100 * d / hz / s, s }'
