#!/usr/bin/env bash
# Regenerates the pictures in docs/screenshots/ from the real programs under
# Wine: builds, then walks the installer and the settings window through a
# private Xvfb and a Wine prefix of its own
# (build/wineprefix-shots), saving each window as it is drawn.
# Usage: scripts/screenshots.sh   (BUILD_DIR picks another build folder)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja
cmake --build "$build" --target screenshot_tour

# shellcheck source=scripts/xvfb.sh
. "$here/scripts/xvfb.sh"
XVFB_SCREEN=1024x768x24 start_xvfb
export WINEPREFIX="$build/wineprefix-shots"
"$here/tests/wine-prefix.sh"
out="$here/docs/screenshots"
mkdir -p "$out"
set +e
"$build/wine-run.sh" "$build/tests/e2e/screenshot_tour.exe" "Z:${out//\//\\}\\"
rc=$?
set -e
wineserver -k 2>/dev/null || true
exit $rc
