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
# (from its /proc times, in clock ticks: `getconf CLK_TCK` a second). The
# rounds' table lands in build/bench-logs/two-monitor-scene-bench.md and in
# README.md (bench/readme_table.sh).
# Usage: bench/run_two_monitor_scene_bench.sh [build folder] [rounds] [seconds]
#   (default: build, 5, 10)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rounds=${2:-5}
seconds=${3:-10}
# shellcheck source=bench/readme_table.sh
. "$here/bench/readme_table.sh"
logs="$build/bench-logs"
mkdir -p "$logs"
rows="$logs/two-monitor-scene-bench.rows" table="$logs/two-monitor-scene-bench.md"
: >"$rows"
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
    first=$(echo "$frame" | sed -n 's/^first frame: \([0-9]*\) ms$/\1/p')
    pid=$(launcher_pid)
    if [ -n "$first" ] && [ -n "$pid" ]; then
      covered=no
      [ "$second" = 0 ] && covered=yes
      a=$(busy "$pid")
      sleep "$seconds"
      b=$(busy "$pid")
      echo "two monitors round $round: first frame $first ms, second monitor black then: $covered," \
        "launcher $((b - a)) clock ticks in ${seconds} s ($a before)"
      echo "| $round | $first ms | $covered | $((b - a)) | $a |" >>"$rows"
    else
      echo "two monitors round $round: $(echo "$frame" | tr '\n' ';') no scene to measure"
      echo "| $round | no scene | - | - | - |" >>"$rows"
    fi
    timeout 30 wineserver -k 2>/dev/null || true
  )
done

# The first frames' range against the goal; a round without a scene fails it.
range=$(awk -F' [|] ' '{ if ($2 !~ / ms$/) bad = 1; else { v = $2 + 0; if (n++ == 0 || v < lo) lo = v; if (v > hi) hi = v } }
  END { if (!n) print "-"; else printf "%d to %d ms", lo, hi; if (bad || !n || hi > 2000) print "; not met"; else print "; met" }' "$rows")
{
  readme_table_stamp "$here" "Two-monitor scene benchmark (\`bash bench/run_two_monitor_scene_bench.sh\`): $rounds rounds, each on a fresh display, windib, the launcher's processor time over $seconds s of the scene"
  echo
  echo "| Round | /s to the first frame | Second monitor black at the first frame | Launcher's clock ticks in the $seconds s after | Its clock ticks before |"
  echo "|---|---|---|---|---|"
  cat "$rows"
  echo
  echo "Goal, the first frame within 2000 ms of /s in every round: ${range%;*},${range##*;}. A clock tick is 1/$(getconf CLK_TCK) s."
} >"$table"
cat "$table"
readme_table "$here" two-monitor-scene-bench "$table"
