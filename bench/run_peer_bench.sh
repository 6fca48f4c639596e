#!/usr/bin/env bash
# Brimwater against an NSIS installer and a minimal launcher, alternating in
# one run, under Wine in a prefix of its own, on the current display or else
# on a private Xvfb. Prints medians and ratios.
# Usage: bench/run_peer_bench.sh [build folder] [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rounds=${2:-15}
cmake --build "$build" --target peer_bench
winpath() { local p=$1; echo "Z:${p//\//\\}"; }

if [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=scripts/xvfb.sh
  . "$here/scripts/xvfb.sh"
  start_xvfb
fi
# A prefix of its own: the benchmark installs into its system folder and C:\.
export WINEPREFIX="$build/wineprefix-peer-bench"
set +e
WINE_RUN_TIMEOUT=1200 "$build/wine-run.sh" "$build/bench/peer_bench.exe" \
  "$(winpath "$build/bench/ours/BrimwaterInstaller.exe")" \
  "$(winpath "$build/bench/PeerInstaller.exe")" \
  "$(winpath "$build/launcher/Brimwater.scr")" \
  "$(winpath "$build/bench/MinimalLauncher.exe")" \
  "$(winpath "$build/bench/bench_emulator.exe")" \
  "$(winpath "$build/bench/bench-kit/Quillmar")" "$rounds"
rc=$?
set -e
timeout 30 wineserver -k 2>/dev/null || true
exit $rc
