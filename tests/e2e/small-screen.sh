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

# shellcheck source=scripts/xvfb.sh
. "$(dirname "$0")/../../scripts/xvfb.sh"
start_xvfb "${screens[@]/%/x24}" || exit 1
display=$DISPLAY
stop() {
  timeout 30 wineserver -k 2>/dev/null
  kill "$XVFB_PID" 2>/dev/null
}
trap stop EXIT

rc=0
for i in "${!screens[@]}"; do
  echo "== screen ${screens[$i]}"
  DISPLAY="$display.$i" "$build/wine-run.sh" "$exe" || rc=1
  timeout 30 wineserver -k 2>/dev/null
  timeout 30 wineserver -w 2>/dev/null
done
exit $rc
