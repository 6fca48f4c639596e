#!/usr/bin/env bash
# Runs every benchmark one after the other on one display (each in its own
# Wine prefix), keeps their full output in <build>/bench-logs/, and prints
# one dated table of the goals: the figures, the peer or limit, the ratio.
# The table is also written to <build>/bench-logs/summary.md, and into
# README.md between its marker lines (bench/readme_table.sh).
# Usage: bench/run_all.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
logs="$build/bench-logs"
mkdir -p "$logs"
# shellcheck source=bench/readme_table.sh
. "$here/bench/readme_table.sh"
cmake --build "$build" --target installer launcher install_bench peer_bench preview_bench \
  window_bench plain_window

if [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=scripts/xvfb.sh
  . "$here/scripts/xvfb.sh"
  start_xvfb
fi

run() { # name command...: the output goes to its log; a failure stops here
  local name=$1
  shift
  echo "running $name..." >&2
  if ! "$@" >"$logs/$name.txt" 2>&1; then
    echo "$name failed; its output:" >&2
    cat "$logs/$name.txt" >&2
    exit 1
  fi
}
run install_bench cmake --build "$build" --target install_bench_run
run peer_bench bash "$here/bench/run_peer_bench.sh" "$build"
run window_bench bash "$here/bench/run_window_bench.sh" "$build"
run preview_bench bash "$here/bench/run_preview_bench.sh" "$build"

# The numbers, read back from the logs.
field() { # log pattern awk-program (Wine's console output ends its lines in CR LF)
  tr -d '\r' <"$logs/$1.txt" | grep -m1 -- "$2" | awk "$3"
}
action=$(field install_bench '^medians:' '{print $3}')
reference=$(field install_bench '^medians:' '{print $6}')
placing=$(field install_bench '^archive placing:' '{print $4}')
unpacking=$(field install_bench '^archive placing:' '{print $10}')
peer_row() { field peer_bench "^$1" "{print \$(NF-4), \$(NF-2), \$NF}"; }
read -r install_ours install_peer install_ratio < <(peer_row 'whole-process install')
read -r paint_ours paint_peer paint_ratio < <(peer_row 'start to first paint')
read -r memory_ours memory_peer memory_ratio < <(peer_row 'idle peak working set')
read -r launch_ours launch_peer launch_ratio < <(peer_row '/s start')
read -r plain_ours plain_peer plain_ratio < <(field window_bench '^start to first paint' \
  '{print $(NF-6), $(NF-3), $NF}')
core() { field preview_bench "^$1 " '{sub(/.*\(/, ""); print $1}'; }
preview_ours=$(core 'preview, Direct3D 9')
preview_idle=$(core 'idle window')
times_of() { # the ratio on the preview bench's line for the measure and reference given
  field preview_bench "^$1 .* x the $2" \
    '{for (i = 1; i <= NF; i++) if ($i == "x") {print ($(i-2) == "over" ? ">" : "") $(i-1); exit}}'
}
preview_ratio=$(times_of 'preview, Direct3D 9' 'idle window')
preview_ticking=$(core 'window with a 16 ms timer')
preview_timer_ratio=$(times_of 'preview, Direct3D 9' 'window with a 16 ms timer')
saver=$(stat -c %s "$build/launcher/Brimwater.scr")
installer=$(stat -c %s "$build/installer/BrimwaterInstaller.exe")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
met() { # ratio limit; ">N" is a lower bound: the peer read 0 at the clock's resolution
  awk -v r="${1#>}" -v l="$2" -v bound="${1%%[0-9]*}" 'BEGIN {
    if (r > l) print "no"; else print (bound == "" ? "yes" : "yes, within the resolution") }'
}
{
  readme_table_stamp "$here" "Benchmarks (\`bash bench/run_all.sh\`), medians"
  echo
  echo "| Measure | Brimwater | Peer or limit | Ratio | Goal | Met |"
  echo "|---|---|---|---|---|---|"
  echo "| Whole-process install (settle pause out) | $install_ours ms | NSIS, zlib, /S: $install_peer ms | $install_ratio | <= 1.0 | $(met "$install_ratio" 1.0) |"
  echo "| Start to first paint | $paint_ours ms | NSIS, one page: $paint_peer ms | $paint_ratio | <= 1.0 | $(met "$paint_ratio" 1.0) |"
  echo "| Idle peak working set | $memory_ours MB | NSIS: $memory_peer MB | $memory_ratio | <= 1.1 | $(met "$memory_ratio" 1.1) |"
  echo "| Install action (settle pause out) | $action ms | archive_read_extract: $reference ms | $(ratio "$action" "$reference") | <= 1.0 | $(met "$(ratio "$action" "$reference")" 1.0) |"
  echo "| Install action less placing the archive in Temp ($placing ms) (no goal) | $unpacking ms | archive_read_extract: $reference ms | $(ratio "$unpacking" "$reference") | - | - |"
  echo "| /s: start to emulator started | $launch_ours ms | minimal C launcher: $launch_peer ms | $launch_ratio | <= 1.5 | $(met "$launch_ratio" 1.5) |"
  echo "| Preview CPU, Direct3D | $preview_ours % of a core | idle window: $preview_idle % | $preview_ratio | <= 2 | $(met "$preview_ratio" 2) |"
  echo "| Brimwater.scr | $saver B | 143,360 B | $(ratio "$saver" 143360) | <= 1.0 | $(met "$(ratio "$saver" 143360)" 1.0) |"
  echo "| Preview CPU, Direct3D (no goal) | $preview_ours % of a core | window with the same 16 ms timer: $preview_ticking % | $preview_timer_ratio | - | - |"
  echo "| Start to first paint (no goal) | $plain_ours ms | plain window: $plain_peer ms | $plain_ratio | - | - |"
  echo "| BrimwaterInstaller.exe (no goal) | $installer B | - | - | - | - |"
} | tee "$logs/summary.md"
readme_table "$here" bench-all "$logs/summary.md"
