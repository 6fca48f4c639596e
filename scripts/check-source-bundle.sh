#!/usr/bin/env bash
# Checks that the source bundle of a build is its emulator's corresponding
# source: writes the bundle (scripts/source-bundle.sh), unpacks it into a
# temporary folder, builds it there with the bundle's build.sh while
# /usr/src, where the machine keeps Debian's unpacked sources, is hidden
# behind an empty folder, and compares DOSBox.exe, SDL.dll and SDL_net.dll
# with the build's own, byte for byte.
#
# Usage: scripts/check-source-bundle.sh [build folder] [--keep]
# Exits 0 when all three are the same, 1 when one differs, 2 when the bundle
# or its build fails. Run as root (hiding /usr/src needs a mount namespace).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
keep=0
for arg in "$@"; do
  case $arg in
    --keep) keep=1 ;;
    *) build=$arg ;;
  esac
done
build=$(cd "$build" && pwd)

bundle=$(bash "$here/scripts/source-bundle.sh" "$build") || exit 2
work=$(mktemp -d "${TMPDIR:-/tmp}/brimwater-bundle-check.XXXXXX")
trap '[ $keep -eq 1 ] || rm -rf "$work"' EXIT
tar -xzf "$bundle" -C "$work"
top=$work/BrimwaterInstaller-source

echo "check-source-bundle: building $bundle in $work"
# The bundle's build must not reach the machine's own sources.
if unshare -m true 2>/dev/null; then
  run=(unshare -m sh -c 'mount -t tmpfs -o size=1m brimwater-hidden /usr/src && exec "$@"' sh)
  hidden="/usr/src hidden"
else
  run=()
  hidden="/usr/src NOT hidden (no mount namespace)"
  echo "check-source-bundle: cannot hide /usr/src; building with it in view" >&2
fi
if ! "${run[@]}" bash "$top/build.sh" "$work/out" >"$work/build.log" 2>&1; then
  echo "check-source-bundle: the bundle's build failed ($work/build.log):" >&2
  tail -n 30 "$work/build.log" >&2
  keep=1 # for the whole log
  exit 2
fi

status=0
for file in DOSBox.exe SDL.dll SDL_net.dll; do
  if difference=$(cmp "$build/emulator/$file" "$work/out/brimwater/emulator/$file" 2>&1); then
    echo "same bytes from the bundle ($hidden): $file"
  else
    echo "DIFFERS from the bundle: $file: $difference"
    status=1
  fi
done
exit $status
