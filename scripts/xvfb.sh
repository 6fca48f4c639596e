# Sourced by the scripts: starts a private Xvfb on a display number it picks
# itself, exports DISPLAY, and stops it when the calling script exits.
# Usage: start_xvfb [WIDTHxHEIGHTxDEPTH ...]: one screen per size given
# (screen i is $DISPLAY.i); without any, one ${XVFB_SCREEN:-1280x1024x24} screen.

# start_x_server NAME PIDVAR SERVER ARGS...: starts SERVER with -displayfd,
# so that it picks a free display and writes its number once it listens;
# sets PIDVAR to its process and exports DISPLAY.
start_x_server() {
  local name=$1 pidvar=$2 fifo number pid
  shift 2
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  "$@" -displayfd 3 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  pid=$!
  printf -v "$pidvar" '%s' "$pid"
  number=$(timeout 30 head -n 1 "$fifo")
  rm -f "$fifo"
  if [ -z "$number" ] || ! kill -0 "$pid" 2>/dev/null; then
    echo "could not start $name" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

start_xvfb() {
  local i
  local sizes=("$@") screens=()
  [ ${#sizes[@]} -gt 0 ] || sizes=("${XVFB_SCREEN:-1280x1024x24}")
  for i in "${!sizes[@]}"; do
    screens+=(-screen "$i" "${sizes[$i]}")
  done
  start_x_server Xvfb XVFB_PID Xvfb "${screens[@]}" || return 1
  trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
}

# Usage: start_two_monitors: a private Xvfb as above, and nested in it an
# Xephyr with two 800x600 heads side by side joined by Xinerama, RandR off
# (with RandR, or with Xvfb's own +xinerama, Wine sees one monitor). Wine on
# the Xephyr display reports 0,0-800,600 and 800,0-1600,600. Exports DISPLAY
# as the Xephyr display, OUTER_DISPLAY as the Xvfb one and XEPHYR_PID; both
# servers stop when the calling script exits.
start_two_monitors() {
  start_xvfb 1600x600x24 || return 1
  export OUTER_DISPLAY=$DISPLAY
  start_x_server Xephyr XEPHYR_PID Xephyr +xinerama -extension RANDR \
    -screen 800x600 -screen 800x600 || return 1
  trap 'kill $XEPHYR_PID $XVFB_PID 2>/dev/null || true' EXIT
}
