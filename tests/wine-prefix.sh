#!/usr/bin/env bash
# Creates the Wine prefix once (under a lock, so parallel tests can share it)
# with the settings the tests rely on. Expects WINEPREFIX, and DISPLAY for a
# prefix whose programs show windows; WINEARCH is win32 unless set (win64 makes a 64-bit prefix, with SysWOW64). A prefix is
# marked ready only when every step worked.
set -u
: "${WINEPREFIX:?}"
export WINEARCH="${WINEARCH:-win32}" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/.brimwater-ready" ] && exit 0
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
[ -f "$WINEPREFIX/.brimwater-ready" ] && exit 0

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
step wineserver -w
touch "$WINEPREFIX/.brimwater-ready"
