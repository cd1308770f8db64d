#!/usr/bin/env bash
# Renders every page of a menu and of its help file to PNG files without a
# screen, as VELM draws them headless with the first entry framed:
#   scripts/render-pages.sh MENU-DIR OUT-DIR [--boxes]
# MENU-DIR holds VELM.MNU (and VELM.INI, the driver and font files); OUT-DIR
# receives menu-01.png, menu-02.png ... and help-01.png ... The menu checker
# does the work (velm-check --render); its report goes to standard error.
set -euo pipefail
menu="${1:?usage: render-pages.sh MENU-DIR OUT-DIR [--boxes]}"
out="${2:?usage: render-pages.sh MENU-DIR OUT-DIR [--boxes]}"
shift 2
check="$(command -v velm-check || echo "$(dirname "$0")/../build/bin/velm-check")"
# The pages are drawn into a fresh private directory of this run's own, then
# replace OUT-DIR's pages: no file planted in OUT-DIR is written through, and
# no page of an earlier, longer menu is left behind.
mkdir -p "$out"
work="$(mktemp -d "${TMPDIR:-/tmp}/render-pages.XXXXXX")"
trap 'rm -rf "$work"' EXIT
status=0
"$check" --render "$work" "$@" "$menu" >&2 || status=$?
# 1: the menu has errors, but its pages were drawn.
[ "$status" -le 1 ] || exit "$status"
find "$out" -maxdepth 1 \( -name 'menu-[0-9]*.png' -o -name 'help-[0-9]*.png' \) -delete
for f in "$work"/*.png; do
  [ -e "$f" ] && mv -fT "$f" "$out/${f##*/}"
done
ls "$out"
