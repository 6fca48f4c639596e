#!/usr/bin/env bash
# Runs a test program on a private Xvfb screen as wide as two monitors side
# by side (2560x1024), in a Wine prefix of its own (a Wine server keeps the
# display it started on).
# Usage: wide-screen.sh BUILD_DIR TEST_EXE [test arguments...]
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
shift
# shellcheck source=scripts/xvfb.sh
. "$here/scripts/xvfb.sh"
XVFB_SCREEN=2560x1024x24 start_xvfb || exit 1
export WINEPREFIX="$build/wineprefix-wide-screen"
export BRIMWATER_WIDE_SCREEN_WIDTH=2560
"$build/wine-run.sh" "$@"
rc=$?
timeout 30 wineserver -k 2>/dev/null
exit $rc
