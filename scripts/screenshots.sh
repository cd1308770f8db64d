#!/usr/bin/env bash
# Renders the screenshots of the user guide (docs/images) with the suite's own
# headless mode: scripts/screenshots.sh [BUILD-DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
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
# The text sizes: one page of free text at every "%" size, and the title bar
# at every TSize, one band under the other (scripts/png-stack.py).
sizes="$tmp/sizes"; mkdir -p "$sizes"
cp "$VELMDIR"/EGAVGA.BGI "$VELMDIR"/TRIP.CHR "$VELMDIR"/LITT.CHR "$sizes"
{
  printf '@BLUE,WHITE,BLUE,YELLOW,TSize=07\r\n!TSize=07\r\ntimeout=never\r\n^LIGHT GRAY\r\n#WHITE\r\n'
  y=(8 28 50 74 100 128 158 192 232); i=0
  for n in 8 10 12 14 16 18 20 24 36; do
    printf '%%.....%02d\r\n$010%03dSize %d: the quick brown fox\r\n' "$n" "${y[$i]}" "$n"; i=$((i + 1))
  done
  printf '#YELLOW\r\n%%24\r\n$010290%%24 reads no size: size 10\r\n'
  printf '%%.....24\r\n$010315%%.....24 is size 24\r\n'
  for n in 09 11 13 15 17 19 21 23 35; do printf '@BLUE,WHITE,BLUE,YELLOW,TSize=%s\r\n!TSize=%s\r\n' "$n" "$n"; done
  printf '@\r\n'
} > "$sizes/VELM.MNU"
"$root/scripts/render-pages.sh" "$sizes" "$tmp/pages" "$bin/velm" >/dev/null
cp "$tmp/pages/0001.png" "$out/velm-text-sizes.png"
python3 "$root/scripts/png-stack.py" "$out/velm-title-sizes.png" 0 43 \
  $(for n in $(seq 1 10); do printf '%s/%04d.png ' "$tmp/pages" "$n"; done)
cd "$VELMDIR"
PC_KEYS='<Down><Down><Down><Esc>' shot viewr 4 "$bin/viewr" VELM.MNU
PC_KEYS='<F1><Esc><Esc>' shot viewr-logo 2 "$bin/viewr" VELM.MNU
ls "$out"
