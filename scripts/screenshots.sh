#!/usr/bin/env bash
# Renders the screenshots of the user guide (docs/images) with the suite's own
# headless mode: scripts/screenshots.sh [BUILD-DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
bin="$build/bin"
out="$root/docs/images"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
export PC_DISPLAY=headless VELMDIR="$build/share/velm"

# shot NAME N COMMAND...: keeps snapshot N of the run as NAME.png (or .txt).
shot() {
  local name="$1" n="$2"; shift 2
  rm -rf "$tmp/s"; mkdir -p "$tmp/s"
  PC_SNAPSHOTS="$tmp/s" "$@" >/dev/null 2>&1 || true
  local f; f=$(printf '%s/%04d' "$tmp/s" "$n")
  if [ -f "$f.png" ]; then cp "$f.png" "$out/$name.png"; else cp "$f.txt" "$out/$name.txt"; fi
}

PC_KEYS='<Down><Down><Esc>' shot velm-menu 3 "$bin/velm"
PC_KEYS='<F1><Esc>' shot velm-help 2 "$bin/velm"
PC_KEYS='<F3>x<Esc>' shot velm-about 2 "$bin/velm"
PC_KEYS='<End><PgDn><Esc>' shot velm-end-of-file 3 "$bin/velm"
mkfs.fat -C -n SAMPLE "$tmp/floppy.img" 1440 >/dev/null
echo "a few bytes" > "$tmp/notes.txt"; mcopy -i "$tmp/floppy.img" "$tmp/notes.txt" ::NOTES.TXT
PC_DRIVE_A="$tmp/floppy.img" PC_KEYS='<wait:1>x' shot tarn 1 "$bin/tarn" a
for mode in shapes circles arcs shapearc onearc DoPatn spacecones; do
  PC_KEYS='<wait:3>x' shot "moxil-$mode" 1 "$bin/moxil" "$mode"
done
cd "$VELMDIR"
PC_KEYS='<Down><Down><Down><Esc>' shot viewr 4 "$bin/viewr" VELM.MNU
PC_KEYS='<F1><Esc><Esc>' shot viewr-logo 2 "$bin/viewr" VELM.MNU
ls "$out"
