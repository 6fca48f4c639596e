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
# The window title, from the one header the installer builds its window from.
title=$(sed -n 's/^inline constexpr wchar_t kInstallerTitle\[\] = L"\(.*\)";$/\1/p' \
  "$here/installer/installer_names.h")
if [ -z "$title" ]; then
  echo "no installer title in installer/installer_names.h" >&2
  exit 1
fi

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
# Stops the installer and the Wine server, then fails with the message.
give_up() {
  echo "$1" >&2
  kill "$pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  exit 1
}
# xdotool takes a regular expression: the title's own characters are escaped.
pattern="^$(printf '%s' "$title" | sed 's/[][\\.*^$+?(){}|]/\\&/g')\$"
window=""
for _ in $(seq 200); do
  window=$(xdotool search --name "$pattern" 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || give_up "the installer window did not appear"
# Painted once its area shows the picture (an unpainted window or the bare
# root has a colour or two, the picture hundreds) and two captures agree.
eval "$(xdotool getwindowgeometry --shell "$window")"
previous=""
painted=0
for _ in $(seq 100); do
  capture=$(import -display "$DISPLAY" -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage \
    -format '%k %#' info: 2>/dev/null) || capture=""
  colours=${capture%% *}
  if [ "${colours:-0}" -gt 16 ] && [ "$capture" = "$previous" ]; then
    painted=1
    break
  fi
  previous=$capture
  sleep 0.1
done
[ $painted -eq 1 ] || give_up "the installer window was not painted"
import -display "$DISPLAY" -window root "$shot"
echo "Screenshot of the installer window: $shot"
kill "$pid" 2>/dev/null || true
wineserver -k 2>/dev/null || true
