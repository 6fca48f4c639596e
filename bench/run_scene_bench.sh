#!/usr/bin/env bash
# The saver's run mode with the real emulator: from "/s" to the scene's first
# frame (scene_bench.exe), then the emulator's processor use while it shows
# the scene, as a share of one core from its /proc times, under SDL's GDI
# driver (windib) and under the driver the emulator picks by itself (DirectX,
# through Wine's Direct3D), each on a private Xvfb screen, in a prefix of its
# own holding the built kit and saver where the installer puts them. The X
# server's share is printed beside it.
# Usage: bench/run_scene_bench.sh [build folder] [seconds] [rounds]
#   (default: build, 20, 3)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-20}
rounds=${3:-3}
cmake --build "$build" --target launcher data_archive scene_bench
export WINEPREFIX="$build/wineprefix-scene-bench" WINEDEBUG=-all
ticks=$(getconf CLK_TCK)
busy() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The Unix process of this prefix's emulator.
emulator_pid() {
  local p
  for p in $(pgrep -f 'DOSBox.exe' || true); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && { echo "$p"; return; }
  done
}

for driver in windib default; do
  for round in $(seq "$rounds"); do
    (
      # shellcheck source=scripts/xvfb.sh
      . "$here/scripts/xvfb.sh"
      XVFB_SCREEN=1280x1024x24 start_xvfb
      "$here/tests/wine-prefix.sh"
      drive="$WINEPREFIX/drive_c"
      rm -rf "$drive/Quillmar"
      cp -r "$build/payloads/kit/Quillmar" "$drive/Quillmar"
      cp "$build/launcher/Brimwater.scr" "$drive/windows/system32/Brimwater.scr"
      if [ "$driver" = windib ]; then export SDL_VIDEODRIVER=windib; else unset SDL_VIDEODRIVER; fi
      cd "$drive"
      set +e
      frame=$(timeout 120 wine "$build/bench/scene_bench.exe" 'C:\windows\system32\Brimwater.scr' 20 | tr -d '\r')
      set -e
      first=$(echo "$frame" | sed -n 's/^first frame: //p')
      pid=$(emulator_pid)
      if [ -n "$first" ] && [ -n "$pid" ]; then
        a=$(busy "$pid") x=$(busy "$XVFB_PID") t0=$(date +%s.%N)
        sleep "$seconds"
        b=$(busy "$pid") y=$(busy "$XVFB_PID") t1=$(date +%s.%N)
        awk -v drv="$driver" -v r="$round" -v f="$first" -v a="$a" -v b="$b" -v x="$x" -v y="$y" \
          -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
          'BEGIN { d = t1 - t0;
                   printf "%-8s round %d: first frame %s, emulator %5.1f %% of one core, X server %5.1f %% (%.1f s)\n",
                          drv, r, f, 100 * (b - a) / hz / d, 100 * (y - x) / hz / d, d }'
      else
        echo "$driver round $round: $(echo "$frame" | tr '\n' ';') no scene to measure"
      fi
      timeout 30 wineserver -k 2>/dev/null || true
    )
  done
done
