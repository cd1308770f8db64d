#!/usr/bin/env bash
# Renders the suite's reference screens with its own headless mode, at a fixed
# clock and a fixed free-memory figure, so that every run gives the same files:
#
#   scripts/screenshots.sh [BUILD-DIR]           the references (tests/golden/)
#                                                and the guide's pictures
#                                                (docs/images/, the same files)
#   scripts/screenshots.sh BUILD-DIR OUT-DIR     only render, into OUT-DIR (the
#                                                golden test compares that with
#                                                tests/golden/)
#
# Regenerate the references only after a change that is meant to alter what a
# user sees, and look at every changed picture before committing it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
bin="$build/bin"
if [ $# -ge 2 ]; then
  out="$2"
  publish=0
else
  out="$root/tests/golden/images"
  publish=1
fi
mkdir -p "$out"
out="$(cd "$out" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export PC_DISPLAY=headless VELMDIR="$build/share/velm"
export PC_CLOCK='2026-01-05 09:00:00' PC_FREEMEM=655360
unset PC_TRACE PC_CONSOLE

# shot COMMAND... -- N:NAME...: runs COMMAND once and keeps its snapshot N as
# NAME.png (or NAME.txt for a text screen).
shot() {
  local cmd=()
  while [ "$1" != "--" ]; do cmd+=("$1"); shift; done
  shift
  rm -rf "$tmp/s"
  mkdir -p "$tmp/s"
  PC_SNAPSHOTS="$tmp/s" "${cmd[@]}" >/dev/null 2>&1 || true
  local pick n name f
  for pick in "$@"; do
    n="${pick%%:*}" name="${pick#*:}"
    f=$(printf '%s/%04d' "$tmp/s" "$n")
    if [ -f "$f.png" ]; then
      cp "$f.png" "$out/$name.png"
    elif [ -f "$f.txt" ]; then
      cp "$f.txt" "$out/$name.txt"
    else
      echo "screenshots.sh: ${cmd[*]} gave no snapshot $n for $name" >&2
      exit 1
    fi
  done
}

# VELM: each page of the sample menu, the frame moved, the Keys help page, the
# about box, the end-of-file view.
PC_KEYS='<PgDn><PgDn><PgDn><Esc>' shot "$bin/velm" -- \
  1:velm-page1 2:velm-page2 3:velm-page3 4:velm-page4
PC_KEYS='<Down><Down><Esc>' shot "$bin/velm" -- 3:velm-menu
PC_KEYS='<F1><Esc>' shot "$bin/velm" -- 2:velm-help
PC_KEYS='<F3>x<Esc>' shot "$bin/velm" -- 2:velm-about
PC_KEYS='<End><PgDn><Esc>' shot "$bin/velm" -- 3:velm-end-of-file
# TARN on a labelled 1.44 MB diskette image.
mkfs.fat -C -i 1234ABCD -n SAMPLE "$tmp/floppy.img" 1440 >/dev/null
echo "a few bytes" >"$tmp/notes.txt"
mcopy -i "$tmp/floppy.img" "$tmp/notes.txt" ::NOTES.TXT
PC_DRIVE_A="$tmp/floppy.img" PC_KEYS='<wait:1>x' shot "$bin/tarn" a -- 1:tarn
# MOXIL: the first second of each mode.
for mode in shapes circles arcs shapearc onearc DoPatn spacecones; do
  PC_KEYS='<wait:1>x' shot "$bin/moxil" "$mode" -- "1:moxil-$mode"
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
"$bin/velm-check" --render "$tmp/pages" "$sizes" >/dev/null 2>&1 || true
if [ ! -f "$tmp/pages/menu-10.png" ]; then
  echo "screenshots.sh: velm-check --render gave no menu-10.png for the text sizes" >&2
  exit 1
fi
cp "$tmp/pages/menu-01.png" "$out/velm-text-sizes.png"
python3 "$root/scripts/png-stack.py" "$out/velm-title-sizes.png" 0 43 \
  $(for n in $(seq 1 10); do printf '%s/menu-%02d.png ' "$tmp/pages" "$n"; done)
# The menu checker's rendering of the first page with its entry frames.
"$bin/velm-check" --render "$tmp/check" --boxes "$VELMDIR" >/dev/null 2>&1 || true
if [ ! -f "$tmp/check/menu-01.png" ]; then
  echo "screenshots.sh: velm-check --render gave no menu-01.png" >&2
  exit 1
fi
cp "$tmp/check/menu-01.png" "$out/velm-check-boxes.png"
# VELM on a menu and help file in UTF-8 and on the same in code page 437:
# the first page with the frame moved down, then the Keys help page.
for code in utf8 cp437; do
  dir="$tmp/menu-$code"; mkdir -p "$dir"
  cp "$VELMDIR"/EGAVGA.BGI "$VELMDIR"/TRIP.CHR "$VELMDIR"/LITT.CHR "$root/tests/files/velm/$code"/* "$dir"
  VELMDIR="$dir" PC_KEYS='<Down><F1><Esc>' shot "$bin/velm" -- \
    2:"velm-$code-menu" 3:"velm-$code-help"
done
# VIEWR on the sample menu file, and its logo panel.
cd "$VELMDIR"
PC_KEYS='<Down><Down><Down><Esc>' shot "$bin/viewr" VELM.MNU -- 4:viewr
PC_KEYS='<F1><Esc><Esc>' shot "$bin/viewr" VELM.MNU -- 2:viewr-logo

if [ "$publish" = 1 ]; then
  # The guide's pictures are some of the references, copied as they are.
  for f in velm-menu.png velm-help.png velm-about.png velm-end-of-file.png tarn.png \
    moxil-shapes.png moxil-circles.png moxil-arcs.png moxil-shapearc.png moxil-onearc.png \
    moxil-DoPatn.png moxil-spacecones.png viewr.txt viewr-logo.txt velm-check-boxes.png \
    velm-text-sizes.png velm-title-sizes.png; do
    cp "$out/$f" "$root/docs/images/$f"
  done
fi
ls "$out"
