#!/usr/bin/env bash
# Builds the current commit twice from clean clones and lists every output
# that differs between the two. The builds differ in everything the result
# must not depend on: the folder (name and depth), the day on the clock (the
# second runs under faketime, two days on), the number of processors
# (taskset, which nproc follows, and the build's job count) and the order in
# which the file system lists the source folders.
#
# Usage: scripts/check-reproducible.sh [--keep]
#   --keep  leaves the two clones and their builds in the temporary folder.
# Exits 0 when every output is the same byte for byte, 1 when one differs,
# 2 when a build fails.
# Only the commit is built: uncommitted changes are not part of either build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
keep=0
[ "${1:-}" = "--keep" ] && keep=1

bash "$here/scripts/install-deps.sh"
commit=$(git -C "$here" rev-parse HEAD)
if [ -n "$(git -C "$here" status --porcelain --untracked-files=no)" ]; then
  echo "check-reproducible: uncommitted changes are left out; building $commit" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/brimwater-repro.XXXXXX")
one=$work/one/brimwater
two=$work/second/a/deeper/folder/Brimwater-checkout
mounted=0
finish() {
  [ $mounted -eq 1 ] && fusermount -u "$two" 2>/dev/null
  [ $keep -eq 1 ] || rm -rf "$work"
}
trap finish EXIT

# The processors each build may use: two for the first, six for the second,
# within the eight that a shared machine allows one job.
cpus=$(nproc)
if [ "$cpus" -ge 8 ]; then
  set_one=0-1 set_two=2-7
else
  set_one=0 set_two=0-$((cpus - 1))
fi

clone_commit() {
  mkdir -p "$(dirname "$1")"
  git clone --quiet --no-checkout "$here" "$1"
  git -C "$1" checkout --quiet --detach "$commit"
}

# build_tree DIR CPUS [PREFIX...]: builds the installer, and with it
# everything it carries, in DIR/build, on the CPUS only and through PREFIX.
build_tree() {
  local dir=$1 cpus=$2 jobs
  shift 2
  jobs=$(taskset -c "$cpus" nproc)
  (
    cd "$dir"
    export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
    taskset -c "$cpus" "$@" cmake -S . -B build -G Ninja
    taskset -c "$cpus" "$@" cmake --build build --target installer
  ) >"$dir.log" 2>&1
}

clone_commit "$one"
# The second tree is seen through disorderfs, which lists every folder in a
# shuffled order, so that nothing may depend on the order of a listing.
clone_commit "$two.git-clone"
mkdir -p "$two"
order="listing order shuffled"
if disorderfs --quiet --shuffle-dirents=yes "$two.git-clone" "$two" 2>"$work/disorderfs.log"; then
  mounted=1
else
  echo "check-reproducible: disorderfs could not mount ($(cat "$work/disorderfs.log")); the listing order stays as it is" >&2
  rmdir "$two"
  mv "$two.git-clone" "$two"
  order="listing order as the file system gives it"
fi

echo "check-reproducible: building $commit twice:"
echo "  $one (processors $set_one)"
echo "  $two (processors $set_two, clock two days on, $order)"
build_tree "$one" "$set_one" &
pid_one=$!
# Only the clock moves: file times stay as the file system keeps them
# (NO_FAKE_STAT), since a tool that copies one file's time to another (touch
# -r) would otherwise write a time two days on, and make would then see
# that file as newer than what is made from it.
build_tree "$two" "$set_two" env NO_FAKE_STAT=1 faketime -f +2d &
pid_two=$!
failed=0
wait $pid_one || { echo "the first build failed ($one.log):" >&2; tail -n 30 "$one.log" >&2; failed=1; }
wait $pid_two || { echo "the second build failed ($two.log):" >&2; tail -n 30 "$two.log" >&2; failed=1; }
[ $failed -eq 0 ] || exit 2

status=0
/usr/bin/python3 "$here/tools/compare_builds.py" "$one" "$two" || status=1

# The one output meant to differ is a signed installer (the signature holds a
# time and a certificate). With its signature removed it must be the
# reproducible file again: the first build's installer, signed as the build
# signs it with a throwaway certificate, then unsigned, against the second's.
signing=$work/signing
mkdir -p "$signing"
openssl req -x509 -newkey rsa:2048 -nodes -subj "/CN=Brimwater reproducibility check" -days 2 \
  -keyout "$signing/key.pem" -out "$signing/cert.pem" >"$signing/log" 2>&1
cp "$one/build/installer/BrimwaterInstaller.exe" "$signing/signed.exe"
/usr/bin/python3 "$here/tools/sign_file.py" --osslsigncode osslsigncode --cert "$signing/cert.pem" \
  --key "$signing/key.pem" "$signing/signed.exe" >>"$signing/log" 2>&1
osslsigncode remove-signature -in "$signing/signed.exe" -out "$signing/unsigned.exe" >>"$signing/log" 2>&1
if cmp -s "$signing/signed.exe" "$two/build/installer/BrimwaterInstaller.exe"; then
  echo "DIFFERS signing: the signed installer is the unsigned one (nothing was signed)"
  status=1
elif ! difference=$(cmp "$signing/unsigned.exe" "$two/build/installer/BrimwaterInstaller.exe"); then
  echo "DIFFERS signed installer with its signature removed: $difference"
  status=1
else
  echo "signed installer with its signature removed: the same bytes as the unsigned build"
fi
exit $status
