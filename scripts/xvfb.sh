# Sourced by the scripts: starts a private Xvfb on a display number it picks
# itself, exports DISPLAY, and stops it when the calling script exits.
start_xvfb() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # -displayfd: Xvfb picks a free display and writes its number once it listens.
  Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset \
    3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  local number
  number=$(timeout 30 head -n 1 "$fifo")
  rm -f "$fifo"
  if [ -z "$number" ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
    echo "could not start Xvfb" >&2
    return 1
  fi
  export DISPLAY=":$number"
  trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
}
