#!/usr/bin/env bash
# Measures the stand-in emulator's processor use while it shows its scene
# full screen under Wine, as a share of one core, on a private Xvfb screen of
# each size given, in a prefix of its own. The X server's share (which does
# the final copy to the screen) is printed beside it; the wineserver's is not
# counted.
# Usage: bench/run_standin_bench.sh [build folder] [seconds] [WIDTHxHEIGHT...]
#   (default: build, 20, 1280x1024 2560x1024)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-20}
shift $(($# < 2 ? $# : 2))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1280x1024 2560x1024)
cmake --build "$build" --target standin_emulator
export WINEPREFIX="$build/wineprefix-standin-bench" WINEDEBUG=-all
kit=$(mktemp -d)
trap 'rm -rf "$kit"' EXIT
printf '[sdl]\r\nfullscreen=true\r\n' >"$kit/dosbox.conf"
ticks=$(getconf CLK_TCK)
busy() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

for size in "${sizes[@]}"; do
  (
    # shellcheck source=scripts/xvfb.sh
    . "$here/scripts/xvfb.sh"
    XVFB_SCREEN="${size}x24" start_xvfb
    "$here/tests/wine-prefix.sh"
    timeout $((seconds + 60)) wine "$build/payloads/standin-emulator/DOSBox.exe" \
      -noconsole -exit -conf "Z:${kit//\//\\}\\dosbox.conf" </dev/null >/dev/null 2>&1 &
    sleep 5 # past the start and the first frames
    # The Windows program is the child of timeout that wine turned into it.
    pid=$(pgrep -P $! | head -n 1)
    tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q 'DOSBox.exe' || { echo "stand-in not found" >&2; exit 1; }
    a=$(busy "$pid") x=$(busy "$XVFB_PID") t0=$(date +%s.%N)
    sleep "$seconds"
    b=$(busy "$pid") y=$(busy "$XVFB_PID") t1=$(date +%s.%N)
    kill "$pid" 2>/dev/null || true
    timeout 30 wineserver -k 2>/dev/null || true
    awk -v s="$size" -v a="$a" -v b="$b" -v x="$x" -v y="$y" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
      'BEGIN { d = t1 - t0;
               printf "%-10s stand-in %5.1f %% of one core, X server %5.1f %% (%.1f s)\n",
                      s, 100 * (b - a) / hz / d, 100 * (y - x) / hz / d, d }'
  )
done
