#!/usr/bin/env bash
# Checks that the source bundle of a build is its emulator's corresponding
# source: writes the bundle (scripts/source-bundle.sh), unpacks it into a
# temporary folder, builds it there with the bundle's build.sh while
# /usr/src, where the machine keeps Debian's unpacked sources, is hidden
# behind an empty folder, and compares DOSBox.exe, SDL.dll and SDL_net.dll
# with the build's own, byte for byte. It also checks that the bundle holds
# every Debian source package the build used.
#
# Usage: scripts/check-source-bundle.sh [build folder] [--keep]
# Exits 0 when all three are the same and every package is there, 1 when one
# differs or a package is missing, 2 when the bundle or its build fails.
# Run as root (hiding /usr/src needs a mount namespace).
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

# Every source package the build used is in it, as its .dsc and files.
status=0
while IFS='=' read -r id tree; do
  [ -n "$id" ] || continue
  if ls "$top/debian/$id/${id}"_*.dsc >/dev/null 2>&1; then
    echo "in the bundle: $id ($(basename "$top/debian/$id/${id}"_*.dsc))"
  else
    echo "MISSING from the bundle: the source package $id"
    status=1
  fi
done <"$build/debian-sources.txt"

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

for file in DOSBox.exe SDL.dll SDL_net.dll; do
  if difference=$(cmp "$build/emulator/$file" "$work/out/brimwater/emulator/$file" 2>&1); then
    echo "same bytes from the bundle ($hidden): $file"
  else
    echo "DIFFERS from the bundle: $file: $difference"
    status=1
  fi
done
exit $status
