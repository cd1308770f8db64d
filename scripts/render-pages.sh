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
status=0
"$check" --render "$out" "$@" "$menu" >&2 || status=$?
# 1: the menu has errors, but its pages were drawn.
[ "$status" -le 1 ] || exit "$status"
ls "$out"
