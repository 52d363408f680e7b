# The virtual display of the window's measuring scripts, sourced by them:
#   start_virtual_display WxH   Xvfb on a free display number with a 24-bit screen of
#                               WxH; waits for it (5 s at most), exports DISPLAY and
#                               sets xvfb_pid
#   stop_virtual_display        ends that Xvfb, for the caller's exit trap
start_virtual_display() {
  local number=90
  while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
  Xvfb ":$number" -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.05; done
  [ -e "/tmp/.X11-unix/X$number" ] || { echo "$(basename "$0"): Xvfb did not start on :$number" >&2; return 1; }
  export DISPLAY=":$number"
}

stop_virtual_display() {
  if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
