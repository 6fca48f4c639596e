#!/usr/bin/env bash
# The saver's run mode with the real emulator, as a user runs it: the
# installed saver started with /s, SDL's GDI driver (windib), the kit's
# settings (the sea's sound on) and a sound device paced in real time, a
# PulseAudio server with a null sink that this script starts on a socket of
# its own and stops after. Each round, on a private Xvfb screen in a prefix
# of its own holding the built kit and saver where the installer puts them:
# from "/s" to the first frame (scene_bench.exe), then, after a settling
# pause, the processor use of the emulator, of the prefix's wineserver, of
# the X server, of the prefix's other Wine processes and of the sound server,
# each as a share of one core from their /proc times.
#
# Rounds alternate between the kit's WIN.COM (the scene) and the floor: the
# same emulator, configuration and sound device with a WIN.COM that shows
# one picture and only halts (bench/halting_guest.asm). Then a few rounds of
# the scene under the video driver DOSBox picks by itself (DirectX, through
# Wine's Direct3D). Prints every round, then the medians and ranges and the
# goals, and writes that table into README.md (bench/readme_table.sh).
# Usage: bench/run_scene_bench.sh [build folder] [seconds] [rounds] [DirectX rounds]
#   (default: build, 20, 5, 2)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-20}
rounds=${3:-5}
directx_rounds=${4:-2}
settle=2
cmake --build "$build" --target launcher data_archive scene_bench
# shellcheck source=bench/readme_table.sh
. "$here/bench/readme_table.sh"
logs="$build/bench-logs"
mkdir -p "$logs"
export WINEPREFIX="$build/wineprefix-scene-bench" WINEDEBUG=-all BRIMWATER_WINE_AUDIO=pulse
ticks=$(getconf CLK_TCK)

# The sound server: its own socket, state and runtime folder, no other
# module than the socket and the null sink, gone when this script ends.
sound=$(mktemp -d)
HOME="$sound" XDG_CONFIG_HOME="$sound" PULSE_RUNTIME_PATH="$sound" PULSE_STATE_PATH="$sound" \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
  --realtime=no --high-priority=no --log-target=stderr \
  -L "module-native-protocol-unix socket=$sound/native auth-anonymous=1" \
  -L "module-null-sink sink_name=brimwater_bench rate=44100" >"$sound/log" 2>&1 &
sound_pid=$!
trap 'kill "$sound_pid" 2>/dev/null || true; wait "$sound_pid" 2>/dev/null || true; rm -rf "$sound"' EXIT
export PULSE_SERVER="unix:$sound/native"
for _ in $(seq 50); do
  [ -S "$sound/native" ] && break
  sleep 0.1
done
if [ ! -S "$sound/native" ]; then
  echo "the sound server did not start:" >&2
  cat "$sound/log" >&2
  exit 1
fi

# A process's processor time in clock ticks, empty once it has ended.
busy() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || true; }
# The processes of this prefix (the emulator, the wineserver, Wine's own
# services, and this script's shells), by their Unix process numbers. A process may end while
# it is looked at: its environment then reads as nothing.
prefix_pids() {
  local d
  for d in /proc/[0-9]*; do
    if { tr '\0' '\n' <"$d/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      echo "${d#/proc/}"
    fi
  done
}
name_of() { cat "/proc/$1/comm" 2>/dev/null || true; }

# One round: guest (scene or floor), driver (windib or default), number.
# Appends "guest driver round first-frame-ms emulator wineserver X other sound"
# (shares in % of one core) to the rounds file, or says why it measured nothing.
rounds_file="$logs/scene-rounds.txt"
: >"$rounds_file"
round() {
  local guest=$1 driver=$2 number=$3
  (
    # shellcheck source=scripts/xvfb.sh
    . "$here/scripts/xvfb.sh"
    XVFB_SCREEN=1280x1024x24 start_xvfb
    "$here/tests/wine-prefix.sh"
    drive="$WINEPREFIX/drive_c"
    rm -rf "$drive/Quillmar"
    cp -r "$build/payloads/kit/Quillmar" "$drive/Quillmar"
    [ "$guest" = floor ] && cp "$build/bench/halting-guest/WIN.COM" "$drive/Quillmar/WINDOWS/WIN.COM"
    cp "$build/launcher/Brimwater.scr" "$drive/windows/system32/Brimwater.scr"
    if [ "$driver" = windib ]; then export SDL_VIDEODRIVER=windib; else unset SDL_VIDEODRIVER; fi
    cd "$drive"
    # Into a file: the emulator inherits the saver's output, and a pipe
    # would stay open while it runs.
    timeout 120 wine "$build/bench/scene_bench.exe" 'C:\windows\system32\Brimwater.scr' 20 \
      >"$WINEPREFIX/scene-bench.txt" 2>/dev/null || true
    frame=$(tr -d '\r' <"$WINEPREFIX/scene-bench.txt")
    first=$(echo "$frame" | sed -n 's/^first frame: \([0-9]*\) ms$/\1/p')
    sleep "$settle"
    local emulator="" server="" others=() p
    for p in $(prefix_pids); do
      case $(name_of "$p") in
        DOSBox.exe) emulator=$p ;;
        wineserver*) server=$p ;;
        *.exe) others+=("$p") ;;
      esac
    done
    if [ -z "$first" ] || [ -z "$emulator" ] || [ -z "$server" ]; then
      echo "$guest $driver round $number: $(echo "$frame" | tr '\n' ';') no emulator to measure" >&2
      timeout 30 wineserver -k 2>/dev/null || true
      return 0
    fi
    # The others' time counts only while they run: one that ends in the
    # measured span (none should) adds nothing.
    others_busy() {
      local sum=0 q t
      for q in "${others[@]}"; do
        t=$(busy "$q")
        sum=$((sum + ${t:-0}))
      done
      echo "$sum"
    }
    if [ "$number" = profile ]; then
      # Where the time goes: the emulator's threads and the wineserver
      # sampled by perf once every millisecond of processor time.
      perf record -q -e cpu-clock -c 1000000 -p "$emulator,$server" -o "$logs/scene-$guest.perf" -- sleep "$seconds" \
        >/dev/null 2>&1 || echo "perf could not sample the $guest" >&2
      timeout 30 wineserver -k 2>/dev/null || true
      return 0
    fi
    local a b c d e t0 a1 b1 c1 d1 e1 t1
    a=$(busy "$emulator") b=$(busy "$server") c=$(busy "$XVFB_PID") d=$(others_busy) e=$(busy "$sound_pid")
    t0=$(date +%s.%N)
    sleep "$seconds"
    a1=$(busy "$emulator") b1=$(busy "$server") c1=$(busy "$XVFB_PID") d1=$(others_busy) e1=$(busy "$sound_pid")
    t1=$(date +%s.%N)
    if [ -z "$a1" ] || [ -z "$b1" ]; then
      echo "$guest $driver round $number: the emulator ended while measured" >&2
    else
      awk -v g="$guest" -v drv="$driver" -v r="$number" -v f="$first" -v hz="$ticks" \
        -v t0="$t0" -v t1="$t1" -v a="$a" -v a1="$a1" -v b="$b" -v b1="$b1" -v c="$c" -v c1="$c1" \
        -v d="$d" -v d1="$d1" -v e="$e" -v e1="$e1" \
        'function share(x, y) { return 100 * (y - x) / hz / (t1 - t0) }
         BEGIN { printf "%s %s %d %d %.2f %.2f %.2f %.2f %.2f\n", g, drv, r, f,
                 share(a, a1), share(b, b1), share(c, c1), share(d, d1), share(e, e1) }' \
        >>"$rounds_file"
      tail -n 1 "$rounds_file" | awk '{ printf "%-5s %-7s round %d: first frame %d ms; emulator %5.1f %%, wineserver %5.1f %%, X server %4.1f %% (sum %5.1f %%); other Wine processes %4.1f %%, sound server %4.1f %%\n", $1, $2, $3, $4, $5, $6, $7, $5 + $6 + $7, $8, $9 }'
    fi
    timeout 30 wineserver -k 2>/dev/null || true
  )
}

for number in $(seq "$rounds"); do
  round scene windib "$number"
  round floor windib "$number"
done
for number in $(seq "$directx_rounds"); do
  round scene default "$number"
done
round scene windib profile
round floor windib profile

# Medians and ranges of the rounds: stat GUEST DRIVER COLUMN prints
# "median low high count", COLUMN 4 the first frame, 5 to 9 the shares and
# 10 the sum of the emulator, the wineserver and the X server.
stat() {
  awk -v g="$1" -v drv="$2" -v col="$3" '
    $1 == g && $2 == drv { v[n++] = (col == 10 ? $5 + $6 + $7 : $col) }
    END {
      if (n == 0) { print "- - - 0"; exit }
      for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      m = n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2
      print m, v[0], v[n - 1], n
    }' "$rounds_file"
}
# The scene over the floor, round by round (each pair ran side by side).
pair_ratios() {
  awk '$2 == "windib" { s = $5 + $6 + $7; if ($1 == "scene") sc[$3] = s; else fl[$3] = s }
       END { for (r in sc) if (r in fl && fl[r] > 0) print sc[r] / fl[r] }' "$rounds_file" |
    sort -g | awk '{ v[n++] = $1 }
      END { if (n == 0) { print "- - - 0"; exit }
            m = n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2; print m, v[0], v[n - 1], n }'
}
percent() { # median low high: "M % (L to H)"
  awk -v m="$1" -v l="$2" -v h="$3" 'BEGIN { if (m == "-") print "-"; else printf "%.1f %% (%.1f to %.1f)", m, l, h }'
}
row() { # label column
  local s f
  s=$(stat scene windib "$2") f=$(stat floor windib "$2")
  # shellcheck disable=SC2086
  echo "| $1 | $(percent $s) | $(percent $f) | $(awk -v a="${s%% *}" -v b="${f%% *}" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }') |"
}
met() { awk -v v="$1" -v l="$2" 'BEGIN { print (v == "-" ? "-" : (v <= l ? "yes" : "no")) }'; }
read -r sum_m sum_l sum_h sum_n < <(stat scene windib 10)
read -r ratio_m ratio_l ratio_h ratio_n < <(pair_ratios)
read -r first_m first_l first_h _ < <(stat scene windib 4)
read -r floor_first_m floor_first_l floor_first_h _ < <(stat floor windib 4)
read -r dx_first_m dx_first_l dx_first_h dx_n < <(stat scene default 4)
read -r dx_m dx_l dx_h _ < <(stat scene default 10)
read -r dx_emu_m dx_emu_l dx_emu_h _ < <(stat scene default 5)
summary="$logs/scene-summary.md"
{
  readme_table_stamp "$here" "Scene benchmark (\`bash bench/run_scene_bench.sh\`): $sum_n rounds of $seconds s of each guest with windib, side by side, and $dx_n with DirectX; medians, ranges in brackets, shares of one core"
  echo
  echo "| With windib, sea's sound on, real-time sink | Scene (kit's WIN.COM) | Floor (halting guest) | Scene over floor |"
  echo "|---|---|---|---|"
  row "DOSBox" 5
  row "Its wineserver" 6
  row "X server" 7
  row "**Sum of the three**" 10
  row "The prefix's other Wine processes (not in the sum)" 8
  row "The sound server (not in the sum)" 9
  echo
  echo "| Goal | Measured | Limit | Met |"
  echo "|---|---|---|---|"
  echo "| The saver as users run it: DOSBox, wineserver and X server | $(percent "$sum_m" "$sum_l" "$sum_h") | 25 % | $(met "$sum_m" 25) by the median, $(met "$sum_h" 25) in every round |"
  echo "| WIN.COM's own share: the scene's sum over the floor's, round by round | $(awk -v m="$ratio_m" -v l="$ratio_l" -v h="$ratio_h" 'BEGIN { if (m == "-") print "-"; else printf "%.2f (%.2f to %.2f)", m, l, h }') | 1.10 | $(met "$ratio_m" 1.10) |"
  echo "| /s to the scene's first frame | $first_m ms ($first_l to $first_h) | 2000 ms | $(met "$first_h" 2000) |"
  echo "| /s to the floor's first picture (no goal) | $floor_first_m ms ($floor_first_l to $floor_first_h) | - | - |"
  echo "| DirectX through Wine's Direct3D (no goal): first frame; DOSBox; sum | $dx_first_m ms ($dx_first_l to $dx_first_h); $(percent "$dx_emu_m" "$dx_emu_l" "$dx_emu_h"); $(percent "$dx_m" "$dx_l" "$dx_h") | - | - |"
  echo
  echo "Where the time goes with windib, sampled by \`perf\` over $seconds s of each guest, as shares of one core: each thread by the name Linux gives it, and the code it ran (\`[JIT]\` is Windows code perf cannot name: DOSBox's own and Wine's DLLs; \`[kernel.kallsyms]\` the kernel's work for it: Wine's server calls, sleeping and waking, the sound's transfers). Rows under 0.2 % in both are left out."
  echo
  echo "| Thread | Code | Scene | Floor |"
  echo "|---|---|---|---|"
  for guest in scene floor; do
    perf report -i "$logs/scene-$guest.perf" -n --no-children --sort comm,dso --stdio -g none 2>/dev/null |
      awk -v g="$guest" -v secs="$seconds" '$1 ~ /%$/ && NF >= 4 {
        dso = $4; sub(/ tid [0-9]+/, "", dso); printf "%s\t%s %s\t%.2f\n", g, $3, ($4 == "[JIT]" ? "[JIT]" : $4), 100 * $2 / 1000 / secs }'
  done | awk -F '\t' '{ v[$2, $1] += $3; k[$2] = 1 }
      END { for (key in k) if (v[key, "scene"] >= 0.2 || v[key, "floor"] >= 0.2) {
              split(key, part, " "); printf "| %s | %s | %.1f %% | %.1f %% |\n", part[1], part[2], v[key, "scene"], v[key, "floor"] } }' |
    sort -t '|' -k4,4 -g -r
} >"$summary"
echo
cat "$summary"
readme_table "$here" scene-bench "$summary"
