#!/usr/bin/env bash
# What a user sees from "/s" to the scene and from a key back to the desktop
# (saver_timeline.exe), on a private Xvfb screen, in a prefix of its own
# holding the built kit and saver where the installer puts them, with SDL's
# GDI driver as the tests use it (driver "default": the one the emulator
# picks by itself, DirectX through Wine's Direct3D). The captures where the
# screen changed land in the output folder as quarter-size BMPs, beside
# timeline.txt, and the rounds' times land in a table in the output folder and
# in README.md (bench/readme_table.sh; marker saver-timeline, or
# saver-timeline-directx for driver "default").
# Usage: bench/run_saver_timeline.sh [build folder] [output folder] [rounds] [driver]
#   (default: build, build/saver-timeline, 1, windib)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
out=${2:-$build/saver-timeline}
rounds=${3:-1}
driver=${4:-windib}
# shellcheck source=bench/readme_table.sh
. "$here/bench/readme_table.sh"
cmake --build "$build" --target launcher data_archive saver_timeline
export WINEPREFIX="$build/wineprefix-saver-timeline" WINEDEBUG=-all
if [ "$driver" = default ]; then unset SDL_VIDEODRIVER; else export SDL_VIDEODRIVER="$driver"; fi
for round in $(seq "$rounds"); do
  (
    # shellcheck source=scripts/xvfb.sh
    . "$here/scripts/xvfb.sh"
    XVFB_SCREEN=1280x1024x24 start_xvfb
    "$here/tests/wine-prefix.sh"
    drive="$WINEPREFIX/drive_c"
    rm -rf "$drive/Quillmar" "$out/round-$round"
    mkdir -p "$out/round-$round"
    cp -r "$build/payloads/kit/Quillmar" "$drive/Quillmar"
    cp "$build/launcher/Brimwater.scr" "$drive/windows/system32/Brimwater.scr"
    echo "round $round"
    timeout 120 wine "$build/bench/saver_timeline.exe" 'C:\windows\system32\Brimwater.scr' \
      "$(winepath -w "$out/round-$round")" 2>/dev/null | tr -d '\r' |
      tee "$out/round-$round/output.txt" || true
    timeout 30 wineserver -k 2>/dev/null || true
  )
done

# A row for each step a user sees and a column for each round: when the
# emulator's window shows, when the screen goes black as the emulator takes
# it and the last time before the scene, when the scene begins to be drawn
# (the last change before it is whole, if to a picture that is none of the
# named ones) and when it is whole, all from /s; then the desktop's return
# and the emulator's and the saver's ends, from the key.
rounds_table() {
  local round
  for round in $(seq "$rounds"); do
    echo "round $round"
    cat "$out/round-$round/output.txt" 2>/dev/null || true
  done | awk -v rounds="$rounds" '
    /^round [0-9]+$/ { r = $2; key = -1; black = -1; before = ""; next }
    / ms  / {
      t = $1 / 1000; what = substr($0, index($0, "ms  ") + 4)
      if (what == "key pressed") { key = t; at["key", r] = t }
      else if (key >= 0) {
        if (what == "desktop" && !(("back", r) in at)) at["back", r] = t - key
        if (what == "emulator ended") at["emulator", r] = t - key
        if (what == "saver ended") at["saver", r] = t - key
      } else {
        if (what == "window on the desktop" && !(("window", r) in at)) at["window", r] = t
        if (what == "black" && !(("black", r) in at)) at["black", r] = t
        if (what == "black") black = t
        if (what == "scene" && !(("scene", r) in at)) {
          at["scene", r] = t
          if (before == "other") at["drawn", r] = since
          if (black >= 0 && black > at["black", r]) at["mode", r] = black
        }
        before = what; since = t
      }
      next }
    / captures in / { gap[r] = $6; sub(/^\(/, "", gap[r]) }
    function row(title, name, from,  i, line) {
      line = "| " title " |"
      for (i = 1; i <= rounds; i++)
        line = line ((name, i) in at ? sprintf(" %s%.2f s |", from, at[name, i]) : " - |")
      print line }
    END {
      head = "| Step |"; rule = "|---|"
      for (i = 1; i <= rounds; i++) { head = head " Round " i " |"; rule = rule "---|" }
      print head; print rule
      row("1. The emulator'"'"'s window on the desktop, from /s", "window", "")
      row("2. The screen black as the emulator takes it", "black", "")
      row("3. Black again, the last time before the scene", "mode", "")
      row("4. The scene begins to be drawn", "drawn", "")
      row("4. The scene whole", "scene", "")
      row("5. The key pressed", "key", "")
      row("5. From the key to the desktop", "back", "+")
      row("5. From the key to the emulator'"'"'s end", "emulator", "+")
      row("5. From the key to the saver'"'"'s end", "saver", "+")
      line = "| Captures, apart on average |"
      for (i = 1; i <= rounds; i++) line = line (i in gap ? " " gap[i] " ms |" : " - |")
      print line }'
}
table="$out/timeline.md"
{
  readme_table_stamp "$here" "Saver timeline (\`bash bench/run_saver_timeline.sh build OUT $rounds $driver\`): $rounds rounds, driver $driver, on a 1280 x 1024 screen"
  echo
  rounds_table
} >"$table"
cat "$table"
if [ "$driver" = default ]; then
  readme_table "$here" saver-timeline-directx "$table"
else
  readme_table "$here" saver-timeline "$table"
fi
