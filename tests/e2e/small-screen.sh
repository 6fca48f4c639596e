#!/usr/bin/env bash
# Runs the small-screen test once per screen of a private Xvfb, in a Wine
# prefix of its own whose server is restarted for each screen (a server
# keeps the display it started on).
# Usage: small-screen.sh BUILD_DIR TEST_EXE
set -u
build=$1
exe=$2
screens=(800x600 1024x600 900x768)
export WINEPREFIX="$build/wineprefix-small-screen"

screen_args=()
for i in "${!screens[@]}"; do
  screen_args+=(-screen "$i" "${screens[$i]}x24")
done
xvfb_pid=""
for n in $(seq 150 199); do
  { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
  Xvfb ":$n" "${screen_args[@]}" -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  kill -0 "$xvfb_pid" 2>/dev/null && break
  xvfb_pid=""
done
if [ -z "$xvfb_pid" ]; then
  echo "small-screen: could not start Xvfb" >&2
  exit 1
fi
stop() {
  timeout 30 wineserver -k 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
}
trap stop EXIT

rc=0
for i in "${!screens[@]}"; do
  echo "== screen ${screens[$i]}"
  DISPLAY=":$n.$i" "$build/wine-run.sh" "$exe" || rc=1
  timeout 30 wineserver -k 2>/dev/null
  timeout 30 wineserver -w 2>/dev/null
done
exit $rc
