#!/usr/bin/env bash
# Measures the preview's processor use beside an idle window under Wine, in a
# prefix of its own and a private Xvfb unless DISPLAY is set.
# Usage: bench/run_preview_bench.sh [build folder] [seconds]   (default: build, 10)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-10}
cmake --build "$build" --target launcher preview_bench
if [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=scripts/xvfb.sh
  . "$here/scripts/xvfb.sh"
  start_xvfb
fi
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
# A prefix of its own: the tests' prefix may be in use meanwhile.
export WINEPREFIX="$build/wineprefix-preview-bench"
set +e
WINE_RUN_TIMEOUT=$((seconds + 120)) "$build/wine-run.sh" "$build/bench/preview_bench.exe" \
  "$(windows_path "$build/launcher/Brimwater.scr")" "$seconds"
rc=$?
set -e
timeout 30 wineserver -k 2>/dev/null || true
exit $rc
