#!/usr/bin/env bash
# Writes the corresponding source of what a build's installer carries into
# one archive beside it, BUILD/installer/BrimwaterInstaller-source.tar.gz:
# Debian's source packages of DOSBox, SDL, SDL_net and libarchive as
# fetched (.dsc, upstream and Debian tarballs), this project's source at the
# built commit (its patches and the build files that turn those packages
# into the shipped programs among it), the build's SOURCE_DATE_EPOCH, and
# build.sh, which builds the emulator (or the whole installer) from the
# archive's files alone.
#
# Usage: scripts/source-bundle.sh [build folder]   (default: build)
# The build must have been configured. Only the commit goes in: uncommitted
# changes are left out, as they would be from a published release.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
name=BrimwaterInstaller-source
out=$build/installer/$name.tar.gz

for f in debian-sources.txt source-date-epoch; do
  [ -f "$build/$f" ] || { echo "source-bundle: $build/$f is missing: configure the build first" >&2; exit 2; }
done
commit=$(git -C "$here" rev-parse HEAD)
if [ -n "$(git -C "$here" status --porcelain --untracked-files=no)" ]; then
  echo "source-bundle: uncommitted changes are left out; bundling $commit" >&2
fi
epoch=$(cat "$build/source-date-epoch")

stage=$(mktemp -d "${TMPDIR:-/tmp}/brimwater-bundle.XXXXXX")
trap 'rm -rf "$stage"' EXIT
top=$stage/$name
mkdir -p "$top/debian" "$top/brimwater"
git -C "$here" archive --format=tar "$commit" | tar -x -C "$top/brimwater"
echo "$epoch" >"$top/SOURCE_DATE_EPOCH"
echo "$commit" >"$top/COMMIT"

# Each source package: the .dsc beside the tree that was built and the files
# it lists, as apt-get source fetched them; fetched again (that version
# exactly) where they are gone.
while IFS='=' read -r id tree; do
  [ -n "$id" ] || continue
  parent=$(dirname "$tree")
  # The .dsc whose version unpacks to the tree's name, PACKAGE-UPSTREAM.
  dsc= version=
  for candidate in "$parent"/"${id}"_*.dsc; do
    [ -f "$candidate" ] || continue
    v=$(sed -n 's/^Version: //p' "$candidate" | head -n 1)
    upstream=${v#*:}
    upstream=${upstream%-*}
    if [ "$id-$upstream" = "$(basename "$tree")" ]; then
      dsc=$candidate version=$v
    fi
  done
  mkdir -p "$top/debian/$id"
  if [ -z "$dsc" ]; then
    echo "source-bundle: no .dsc of $id beside $tree names it" >&2
    exit 2
  fi
  cp "$dsc" "$top/debian/$id/"
  # The files the .dsc lists (its Files: section), the signature of the
  # upstream tarball among them where Debian carries one.
  for file in $(awk '/^Files:/{f=1;next} /^[^ ]/{f=0} f{print $3}' "$dsc"); do
    if [ -f "$parent/$file" ]; then
      cp "$parent/$file" "$top/debian/$id/"
    else
      (cd "$top/debian/$id" && apt-get source -q --download-only "$id=$version" >/dev/null)
      break
    fi
  done
  # dpkg-source checks every listed file's size and checksums on unpacking.
  (cd "$stage" && dpkg-source -q -x "$top/debian/$id/$(basename "$dsc")" "check-$id" >/dev/null 2>&1) || {
    echo "source-bundle: $id $version does not unpack from its files" >&2
    exit 2
  }
  rm -rf "$stage/check-$id"
done <"$build/debian-sources.txt"

cat >"$top/build.sh" <<'EOF'
#!/usr/bin/env bash
# Builds the shipped programs from this archive's files alone, on Debian 12
# with the packages of brimwater/scripts/install-deps.sh installed (the
# cross compilers, cmake, ninja, dpkg-dev; it needs no /usr/src).
# Usage: build.sh BUILD_FOLDER [TARGET]   (TARGET: emulator, the default,
# for DOSBox.exe, SDL.dll and SDL_net.dll; installer for everything)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
target=${2:-emulator}
mkdir -p "$build/debian-sources"
build=$(cd "$build" && pwd)
for dsc in "$here"/debian/*/*.dsc; do
  id=$(basename "$(dirname "$dsc")")
  rm -rf "$build/debian-sources/$id-src"
  mkdir -p "$build/debian-sources/$id-src"
  (cd "$build/debian-sources/$id-src" && dpkg-source -q -x "$dsc" >/dev/null)
done
SOURCE_DATE_EPOCH=$(cat "$here/SOURCE_DATE_EPOCH") \
  cmake -S "$here/brimwater" -B "$build/brimwater" -G Ninja \
  -DBRIMWATER_DEBIAN_SOURCES="$build/debian-sources" -DBUILD_TESTING=OFF
cmake --build "$build/brimwater" --target "$target"
EOF
chmod +x "$top/build.sh"

cat >"$top/README.txt" <<EOF
The source of BrimwaterInstaller.exe and of the programs it carries

brimwater/   this project's source at commit $commit (MIT, see
             brimwater/LICENSE): the installer, the saver, the DOS
             program, its own patches and the build files that turn the
             packages below into DOSBox.exe, SDL.dll and SDL_net.dll
             (cmake/emulator.cmake) and link libarchive into the installer
             (cmake/libarchive.cmake)
debian/      Debian's source packages as fetched, one folder each:
$(for d in "$top"/debian/*/; do printf '             %s\n' "$(basename "$d"/*.dsc)"; done)
SOURCE_DATE_EPOCH  the one time the build takes in ($epoch)
build.sh     builds from these files alone: ./build.sh OUT gives
             OUT/brimwater/emulator/DOSBox.exe, SDL.dll and SDL_net.dll, the
             same bytes as the installer carries; ./build.sh OUT installer
             gives OUT/brimwater/installer/BrimwaterInstaller.exe

LICENCES.txt in the installed C:\\Quillmar\\ names each component's licence.
EOF

# The same bytes for the same commit: names sorted, one time, no owners.
mkdir -p "$(dirname "$out")"
tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner --format=gnu \
  -C "$stage" -cf - "$name" | gzip -n -9 >"$out.part"
mv "$out.part" "$out"
echo "$out"
