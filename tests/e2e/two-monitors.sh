#!/usr/bin/env bash
# Runs a test program on two monitors: an Xephyr with two 800x600 heads
# nested in a private Xvfb (start_two_monitors in scripts/xvfb.sh), in a Wine
# prefix of its own whose server starts on that display and is stopped after.
# Usage: two-monitors.sh BUILD_DIR TEST_EXE [test arguments...]
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
shift
# shellcheck source=scripts/xvfb.sh
. "$here/scripts/xvfb.sh"
start_two_monitors || exit 125
export WINEPREFIX="$build/wineprefix-two-monitors"
# A server left from an earlier run would keep the display it started on.
timeout 30 wineserver -k 2>/dev/null
timeout 30 wineserver -w 2>/dev/null
"$build/wine-run.sh" "$@"
rc=$?
timeout 30 wineserver -k 2>/dev/null
exit $rc
