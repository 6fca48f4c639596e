#!/usr/bin/env bash
# Creates the Wine prefix once (under a lock, so parallel tests can share it)
# with the settings the tests rely on. Expects WINEPREFIX, and DISPLAY for a
# prefix whose programs show windows; WINEARCH is win32 unless set (win64 makes a 64-bit prefix, with SysWOW64). A prefix is
# marked ready only when every step worked, and the mark names the settings
# it was made with, so a prefix made with other settings is set up again.
# BRIMWATER_WINE_AUDIO names Wine's audio driver (default alsa: the tests
# that capture sound point ALSA at a file; left to Wine, it would take
# PulseAudio wherever that is installed).
set -u
: "${WINEPREFIX:?}"
export WINEARCH="${WINEARCH:-win32}" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
audio="${BRIMWATER_WINE_AUDIO:-alsa}"
ready="$WINEPREFIX/.brimwater-ready"
settings="$(sha256sum <"${BASH_SOURCE[0]}" | cut -d' ' -f1) audio=$audio"
[ "$(cat "$ready" 2>/dev/null)" = "$settings" ] && exit 0
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
[ "$(cat "$ready" 2>/dev/null)" = "$settings" ] && exit 0
rm -f "$ready"

step() {
  if ! timeout 120 "$@" >/dev/null 2>&1; then
    echo "wine-prefix: '$*' failed for $WINEPREFIX" >&2
    exit 1
  fi
}
step wineboot -i
# Without a window manager a captioned window is slow to close; unmanaged
# windows close at once and Wine draws their captions itself.
step wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
step wine reg add 'HKCU\Software\Wine\Fonts' /v Path /t REG_SZ /d 'Z:\usr\share\wine\fonts' /f
step wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f
step wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d "$audio" /f
step wineserver -w
echo "$settings" >"$ready"
