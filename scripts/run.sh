#!/usr/bin/env bash
# Builds everything and starts the installer under Wine. Without a display it
# runs under a private Xvfb and saves a screenshot of the window.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja
cmake --build "$build"
installer="$build/installer/BrimwaterInstaller.exe"

if [ -n "${DISPLAY:-}" ]; then
  export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-brimwater}"
  "$here/tests/wine-prefix.sh"
  exec wine "$installer"
fi

# shellcheck source=scripts/xvfb.sh
. "$here/scripts/xvfb.sh"
start_xvfb
export WINEPREFIX="$build/wineprefix-run"
"$here/tests/wine-prefix.sh"
shot="$build/installer-screenshot.png"
WINEDEBUG=-all wine "$installer" &
pid=$!
found=0
for _ in $(seq 200); do
  if xdotool search --name "Brimwater v1.0.0 Installer" >/dev/null 2>&1; then
    found=1
    break
  fi
  sleep 0.1
done
if [ $found -eq 0 ]; then
  echo "the installer window did not appear" >&2
  kill "$pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  exit 1
fi
sleep 1
import -display "$DISPLAY" -window root "$shot"
echo "Screenshot of the installer window: $shot"
kill "$pid" 2>/dev/null || true
wineserver -k 2>/dev/null || true
