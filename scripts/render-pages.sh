#!/usr/bin/env bash
# Renders every page of a menu to PNG files without a screen:
#   scripts/render-pages.sh MENU-DIR OUT-DIR [velm]
# MENU-DIR holds VELM.MNU (and the driver and font files); OUT-DIR receives
# 0001.png for the first page, 0002.png for the second, and so on, the last
# one being the end-of-file view.
set -euo pipefail
menu="${1:?usage: render-pages.sh MENU-DIR OUT-DIR [velm]}"
out="${2:?usage: render-pages.sh MENU-DIR OUT-DIR [velm]}"
velm="${3:-$(command -v velm || echo "$(dirname "$0")/../build/bin/velm")}"
mkdir -p "$out"
# A menu holds at most 50 pages: 51 PgDn keys reach the end-of-file view,
# and one more ends VELM with code 0.
keys=$(printf '<PgDn>%.0s' $(seq 52))
VELMDIR="$menu" PC_DISPLAY=headless PC_KEYS="$keys" PC_SNAPSHOTS="$out" "$velm" >/dev/null
# The last snapshot is the text screen VELM leaves on; keep only the pages.
rm -f "$out"/*.txt
ls "$out"
