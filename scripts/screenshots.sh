#!/usr/bin/env bash
# Regenerates the pictures in docs/screenshots/ from the real programs under
# Wine: builds, then walks the installer and the settings window through a
# private Xvfb and a Wine prefix of its own (build/wineprefix-shots), saving
# each window as it is drawn (tests/e2e/screenshot-tour.sh; the test
# screenshots_current walks the same way).
# Usage: scripts/screenshots.sh   (BUILD_DIR picks another build folder)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja
cmake --build "$build" --target screenshot_tour

WINEPREFIX="$build/wineprefix-shots" \
  bash "$here/tests/e2e/screenshot-tour.sh" "$build" "$here/docs/screenshots"
