#!/usr/bin/env bash
# Measures the preview's processor use beside an idle window under Wine, in a
# private Xvfb unless DISPLAY is set.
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
WINE_RUN_TIMEOUT=$((seconds + 120)) "$build/wine-run.sh" "$build/bench/preview_bench.exe" \
  "$(windows_path "$build/launcher/Brimwater.scr")" "$seconds"
