#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12 (run as root).
# Safe to run again: it skips the work when the packages are already there.
set -euo pipefail

packages=(
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  libz-mingw-w64-dev
  wine wine32:i386 wine64 fonts-wine
  xvfb xauth xdotool imagemagick x11-utils xserver-xephyr
  cmake ninja-build googletest dpkg-dev nsis
  icoutils python3-pefile python3-pil zlib1g-dev fonts-dejavu-core
  osslsigncode openssl nasm gcc binutils
  make patch file
  libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386 libxcomposite1:i386
  libxrender1:i386 libxrandr2:i386 libxi6:i386 libxcursor1:i386 libxinerama1:i386
  faketime disorderfs
  pulseaudio linux-perf
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Debian's source packages the build cross-compiles, each unpacked (patches
# applied) into /usr/src/PACKAGE-src/: libarchive, and the emulator with its
# two libraries.
sources=(libarchive libsdl1.2 sdl-net1.2 dosbox)
missing_src=()
for p in "${sources[@]}"; do
  ls -d /usr/src/$p-src/*/ >/dev/null 2>&1 || missing_src+=("$p")
done
need_src=0
[ ${#missing_src[@]} -eq 0 ] || need_src=1

if [ ${#missing[@]} -eq 0 ] && [ $need_src -eq 0 ]; then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
# apt-get source needs deb-src entries; mirror the binary sources.
if [ ! -f /etc/apt/sources.list.d/brimwater-src.sources ]; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > /etc/apt/sources.list.d/brimwater-src.sources
  else
    grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | sed 's/^deb /deb-src /' \
      > /etc/apt/sources.list.d/brimwater-src.list || true
  fi
fi
apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
for p in "${missing_src[@]}"; do
  mkdir -p /usr/src/$p-src
  (cd /usr/src/$p-src && apt-get source -q "$p")
done
