#!/usr/bin/env bash
# Runs the window benchmark under Wine, in a prefix of its own, on the
# current display or else on a private Xvfb.
# Usage: bench/run_window_bench.sh [build folder] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
runs=${2:-10}
winpath() { local p=$1; echo "Z:${p//\//\\}"; }

if [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=scripts/xvfb.sh
  . "$here/scripts/xvfb.sh"
  start_xvfb
fi
export WINEPREFIX="$build/wineprefix-bench" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
"$here/tests/wine-prefix.sh"
set +e
timeout 600 wine "$build/bench/window_bench.exe" \
  "$(winpath "$build/installer/BrimwaterInstaller.exe")" \
  "$(winpath "$build/bench/PlainWindow.exe")" "$runs" </dev/null
rc=$?
set -e
timeout 30 wineserver -k 2>/dev/null || true
exit $rc
