#!/usr/bin/env bash
# Builds the current commit twice from clean clones and lists every output
# that differs between the two. The builds differ in everything the result
# must not depend on: the folder (name and depth), the day on the clock (the
# second runs under faketime, two days on), the number of processors
# (taskset, which nproc follows, and the build's job count) and the order in
# which the file system lists the source folders.
#
# Then it checks that the first build's source bundle builds the same
# emulator (scripts/check-source-bundle.sh), and runs the whole test suite in
# the first clone, whose path is 120 characters long, as a contributor's
# checkout may be.
#
# Usage: scripts/check-reproducible.sh [--keep] [--no-suite]
#   --keep      leaves the two clones and their builds in the temporary folder.
#   --no-suite  leaves out the test suite.
# Exits 0 when every output is the same byte for byte and the suite passes,
# 1 when an output differs, 2 when a build fails, 3 when only the suite fails.
# Only the commit is built: uncommitted changes are not part of either build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
keep=0 suite=1
for arg in "$@"; do
  case $arg in
    --keep) keep=1 ;;
    --no-suite) suite=0 ;;
    *) echo "usage: $0 [--keep] [--no-suite]" >&2; exit 2 ;;
  esac
done

bash "$here/scripts/install-deps.sh"
commit=$(git -C "$here" rev-parse HEAD)
if [ -n "$(git -C "$here" status --porcelain --untracked-files=no)" ]; then
  echo "check-reproducible: uncommitted changes are left out; building $commit" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/brimwater-repro.XXXXXX")
# The first clone at a path of exactly 120 characters.
long=120
one=$work/one/ leaf=/brimwater
pad=$((long - ${#one} - ${#leaf}))
if [ $pad -lt 1 ]; then
  echo "check-reproducible: the temporary folder's path is too long for a $long-character clone" >&2
  exit 2
fi
one=$one$(printf '%*s' $pad '' | tr ' ' p)$leaf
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

# The bundle of the corresponding source builds the same emulator.
bash "$here/scripts/check-source-bundle.sh" "$one/build" || status=1

if [ $suite -eq 1 ]; then
  echo "check-reproducible: the test suite in the ${#one}-character clone $one"
  if bash "$one/scripts/test.sh" "$one/build" >"$one.tests.log" 2>&1; then
    echo "test suite: passed ($(grep -o '[0-9]*% tests passed.*' "$one.tests.log" | tail -n 1))"
  else
    echo "test suite: FAILED ($one.tests.log):"
    grep -A 50 'tests passed' "$one.tests.log" | head -n 60
    [ $status -ne 0 ] || status=3
  fi
fi
exit $status
