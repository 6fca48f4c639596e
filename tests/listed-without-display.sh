#!/usr/bin/env bash
# Listing the tests needs no display: a test program lists its cases under
# wine-run.sh with DISPLAY unset, and `ctest -N` shows those cases.
# Usage: listed-without-display.sh WINE_RUN PROGRAM CTEST   (from the build folder)
set -u
unset DISPLAY
wine_run=$1 program=$2 ctest=$3
suite=InstallerWindowTest
cases=$("$wine_run" "$program" --gtest_list_tests) || {
  echo "listing $program failed:"; echo "$cases"; exit 1
}
cases=${cases//$'\r'/} # a Windows program ends its lines in CR LF
grep -qx "$suite\." <<<"$cases" || { echo "no $suite in the listing:"; echo "$cases"; exit 1; }
listed=$("$ctest" -N) || { echo "ctest -N failed:"; echo "$listed"; exit 1; }
grep -q "Test *#[0-9]*: $suite\.[A-Za-z]" <<<"$listed" || {
  echo "ctest -N lists no case of $suite:"; echo "$listed"; exit 1
}
