#!/usr/bin/env bash
# Runs the deletion benchmark (delete_bench.exe) under Wine in a prefix of its
# own, on the current display or else on a private Xvfb, keeps its output in
# build/bench-logs/delete-bench.txt and writes its table of medians into
# README.md (bench/readme_table.sh). The delete_bench_run target builds the
# program and runs this.
# Usage: bench/run_delete_bench.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
# shellcheck source=bench/readme_table.sh
. "$here/bench/readme_table.sh"
logs="$build/bench-logs"
mkdir -p "$logs"
if [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=scripts/xvfb.sh
  . "$here/scripts/xvfb.sh"
  start_xvfb
fi
log="$logs/delete-bench.txt" table="$logs/delete-bench.md"
WINEPREFIX="$build/wineprefix-delete-bench" "$build/wine-run.sh" "$build/bench/delete_bench.exe" |
  tr -d '\r' | tee "$log"
# "  500 levels: 0.26 0.25 ... s; median 0.26 s, 0.51 ms a level"
rows=$(awk '/ levels:/ {
  n = 0; for (i = 3; $i != "s;"; i++) t[++n] = $i
  printf "| %s | %s s | %s to %s s | %s ms |\n", $1, $(i + 2), min(t, n), max(t, n), $(i + 4) }
  function min(a, n,  i, m) { m = a[1]; for (i = 2; i <= n; i++) if (a[i] + 0 < m + 0) m = a[i]; return m }
  function max(a, n,  i, m) { m = a[1]; for (i = 2; i <= n; i++) if (a[i] + 0 > m + 0) m = a[i]; return m }' "$log")
rounds=$(sed -n 's/.*, \([0-9]*\) rounds each.*/\1/p' "$log")
if [ -z "$rows" ] || [ -z "$rounds" ]; then
  echo "no figures in $log: README.md left alone" >&2
  exit 1
fi
{
  readme_table_stamp "$here" "Deletion benchmark (\`cmake --build build --target delete_bench_run\`): $rounds rounds a depth, a chain made afresh for each"
  echo
  echo "| Levels | Median | Range | Median a level |"
  echo "|---|---|---|---|"
  echo "$rows"
} >"$table"
cat "$table"
readme_table "$here" delete-bench "$table"
