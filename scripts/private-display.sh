# Sourced by the scripts that run window tests: when there is no X display
# and Xvfb is installed, starts a private one, exports DISPLAY and ends it
# when the sourcing shell exits. Xvfb picks a free display number itself, so
# runs side by side never share one.
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  xvfb_number="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$xvfb_number" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$xvfb_number"' EXIT
  for _ in $(seq 100); do [ -s "$xvfb_number" ] && break; sleep 0.1; done
  [ -s "$xvfb_number" ] && export DISPLAY=":$(head -n1 "$xvfb_number")"
fi
