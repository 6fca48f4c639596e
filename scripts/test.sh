#!/usr/bin/env bash
# Builds everything and runs every test under Wine in a private Xvfb.
# Usage: scripts/test.sh [build folder]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja
cmake --build "$build"

# shellcheck source=scripts/xvfb.sh
. "$here/scripts/xvfb.sh"
start_xvfb
export WINEPREFIX="$build/wineprefix"
"$here/tests/wine-prefix.sh"
cd "$build"
set +e
ctest --output-on-failure -j "$(nproc)" --timeout 900
rc=$?
set -e
for prefix in "$build/wineprefix" "$build/wineprefix64"; do
  [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
done
exit $rc
