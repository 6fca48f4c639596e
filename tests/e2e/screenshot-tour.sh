#!/usr/bin/env bash
# Walks the built programs through screenshot_tour.exe on a private Xvfb,
# in the Wine prefix WINEPREFIX (one of the tour's own: it changes the saver,
# the data folder and the DPI setting), and saves the pictures in OUT.
# Usage: screenshot-tour.sh BUILD_DIR OUT   (OUT an absolute path)
set -u
build=$1
out=$2
: "${WINEPREFIX:?}"
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=scripts/xvfb.sh
. "$here/../../scripts/xvfb.sh"
XVFB_SCREEN=1024x768x24 start_xvfb || exit 1
"$here/../wine-prefix.sh" || exit 1
mkdir -p "$out"
"$build/wine-run.sh" "$build/tests/e2e/screenshot_tour.exe" "Z:${out//\//\\}\\"
rc=$?
timeout 30 wineserver -k 2>/dev/null
exit $rc
