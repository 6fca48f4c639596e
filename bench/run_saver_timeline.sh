#!/usr/bin/env bash
# What a user sees from "/s" to the scene and from a key back to the desktop
# (saver_timeline.exe), on a private Xvfb screen, in a prefix of its own
# holding the built kit and saver where the installer puts them, with SDL's
# GDI driver as the tests use it (driver "default": the one the emulator
# picks by itself, DirectX through Wine's Direct3D). The captures where the
# screen changed land in the output folder as quarter-size BMPs, beside
# timeline.txt.
# Usage: bench/run_saver_timeline.sh [build folder] [output folder] [rounds] [driver]
#   (default: build, build/saver-timeline, 1, windib)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
out=${2:-$build/saver-timeline}
rounds=${3:-1}
driver=${4:-windib}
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
      "$(winepath -w "$out/round-$round")" 2>/dev/null | tr -d '\r' || true
    timeout 30 wineserver -k 2>/dev/null || true
  )
done
