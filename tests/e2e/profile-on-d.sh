#!/usr/bin/env bash
# Runs a test program in a Wine prefix of its own whose user profile lies on
# drive D: (D:\users\<user>), with C:\ left as Windows' drive. D: is a folder
# of the build, made afresh with an empty Windows system folder on it, where
# the installer puts the saver, and the profile's Desktop (without it Wine's
# shell finds no profile folder) and Temp folders.
# Usage: profile-on-d.sh BUILD_DIR TEST_EXE [test arguments...]
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
shift
export WINEPREFIX="$build/wineprefix-profile-d" WINEARCH=win32 WINEDEBUG=-all
drive="$build/profile-d-drive"
"$here/tests/wine-prefix.sh" || exit 125
rm -rf "$drive"
mkdir -p "$drive/users/$(id -un)/Desktop" "$drive/users/$(id -un)/Temp" "$drive/Windows/system32"
ln -sfn "$drive" "$WINEPREFIX/dosdevices/d:"
timeout 60 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\ProfileList' \
  /v ProfilesDirectory /t REG_EXPAND_SZ /d 'D:\users' /f >/dev/null 2>&1 || exit 125
"$build/wine-run.sh" "$@"
rc=$?
timeout 30 wineserver -k 2>/dev/null
exit $rc
