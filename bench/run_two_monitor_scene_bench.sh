#!/usr/bin/env bash
# The saver's run mode on two monitors: from "/s" to the scene's first frame
# (scene_bench.exe, as bench/run_scene_bench.sh times it on one screen), with
# the launcher covering the second monitor. Each round runs on a fresh
# two-monitor display (start_two_monitors in scripts/xvfb.sh) in a prefix of
# its own holding the built kit and saver where the installer puts them,
# under SDL's GDI driver, with another program's white window on the second
# monitor. Once the first frame is seen, the round also tells whether that
# monitor was black then, and how much processor time the launcher, which
# waits for the emulator with its covers up, takes over the next seconds
# (from its /proc times, in clock ticks: `getconf CLK_TCK` a second).
# Usage: bench/run_two_monitor_scene_bench.sh [build folder] [rounds] [seconds]
#   (default: build, 5, 10)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rounds=${2:-5}
seconds=${3:-10}
cmake --build "$build" --target launcher data_archive scene_bench other_window
export WINEPREFIX="$build/wineprefix-scene-bench-two-monitors" WINEDEBUG=-all
export SDL_VIDEODRIVER=windib
busy() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The Unix process of this prefix's launcher.
launcher_pid() {
  local p
  for p in $(pgrep -f 'Brimwater.scr' || true); do
    if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
      echo "$p"
      return 0
    fi
  done
  return 0 # none: the launcher has ended
}

for round in $(seq "$rounds"); do
  (
    # shellcheck source=scripts/xvfb.sh
    . "$here/scripts/xvfb.sh"
    start_two_monitors
    timeout 30 wineserver -k 2>/dev/null || true
    "$here/tests/wine-prefix.sh"
    drive="$WINEPREFIX/drive_c"
    rm -rf "$drive/Quillmar"
    cp -r "$build/payloads/kit/Quillmar" "$drive/Quillmar"
    cp "$build/launcher/Brimwater.scr" "$drive/windows/system32/Brimwater.scr"
    cd "$drive"
    timeout 60 wine "$build/tests/e2e/other_window.exe" 900 100 600 400 >/dev/null 2>&1 &
    sleep 2
    # Into a file: the emulator inherits the saver's output, and a pipe
    # would stay open while it runs.
    timeout 120 wine "$build/bench/scene_bench.exe" 'C:\windows\system32\Brimwater.scr' 20 \
      >"$WINEPREFIX/scene-bench.txt" 2>/dev/null || true
    second=$(import -display "$DISPLAY" -window root -crop 800x600+800+0 -format '%[fx:maxima]' info:)
    frame=$(tr -d '\r' <"$WINEPREFIX/scene-bench.txt")
    first=$(echo "$frame" | sed -n 's/^first frame: //p')
    pid=$(launcher_pid)
    if [ -n "$first" ] && [ -n "$pid" ]; then
      covered=no
      [ "$second" = 0 ] && covered=yes
      a=$(busy "$pid")
      sleep "$seconds"
      b=$(busy "$pid")
      echo "two monitors round $round: first frame $first, second monitor black then: $covered," \
        "launcher $((b - a)) clock ticks in ${seconds} s ($a before)"
    else
      echo "two monitors round $round: $(echo "$frame" | tr '\n' ';') no scene to measure"
    fi
    timeout 30 wineserver -k 2>/dev/null || true
  )
done
