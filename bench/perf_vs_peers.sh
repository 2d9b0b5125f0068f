#!/usr/bin/env bash
# perf_vs_peers.sh [BUILD_DIR] [RUNS]: ours beside mpv and ffmpeg in one run, on generated clips,
# printing each figure, the peer's, and the ratio (ours / peer; below 1 is better for CPU and
# memory, above 1 for throughput). Medians of RUNS runs (default 3). Installs mpv if missing.
#   1080p30 H.264 + AAC, 20 s real time, headless: CPU s and peak RSS   zv-playbench vs mpv --vo=null
#   the same, untimed:                          frames/s            zv-playbench vs ffmpeg -f null
#   1080p HEVC Main 10, 20 s real time, headless: CPU s, peak RSS    zv-playbench vs mpv --vo=null
#   1080p30, 20 s in a 960x540 window on Xvfb: CPU s of the player + the X server, peak RSS,
#     zorvan-viewer --stats-json vs mpv --vo=gpu --ao=sdl (both on SDL's dummy audio)
#   stream-copied cut from mid-GOP (GOP 20 s): |A/V| p95 and skipped pictures (ours only)
#   overload: 2160p60 H.264 and 2160p HEVC Main 10 for 7 s in a 1280x720 window on Xvfb, more
#     than 2 cores decode in real time: A/V offset of the pictures shown (mean, p95), pictures
#     shown, dropped and late, CPU s of the player + X, peak RSS; mpv's figures from
#     bench/mpv_stats.lua (its avsync, frame-drop counts, delayed pictures)
#   normal windowed 1080p30 beside it: the same figures, where nothing should drop
#   first picture: process start to the first damage that shows a 1080p30 film's first picture
#     (an orange box over its middle) in a 960x540 window, ours and mpv --vo=gpu the same way
#     (bench/present_observer --first); ZV_BENCH_ONLY=first runs it alone
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-3}
work=${ZV_BENCH_DIR:-$build/bench-media}
mkdir -p "$work"
if ! command -v mpv >/dev/null || [ ! -x /usr/bin/time ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y -q --no-install-recommends mpv time >/dev/null
fi
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
avc=$work/hd_1080p30_h264_aac.mp4
hevc=$work/hd_1080p30_hevc_main10_aac.mkv
cut=$work/hd_1080p30_midgop_cut.mp4
src() { echo "-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=$1 -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=$1"; }
[ -s "$avc" ] || ff $(src 30) -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$avc"
uhd=$work/uhd_2160p60_h264_aac.mp4
uhd10=$work/uhd_2160p30_hevc_main10_aac.mkv
src4k() { echo "-f lavfi -i testsrc2=size=3840x2160:rate=$1:duration=$2 -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=$2"; }
# Too much to decode in real time here: the viewer must drop pictures to keep the sound's pace.
[ -s "$uhd" ] || ff $(src4k 60 10) -c:v libx264 -preset veryfast -g 120 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$uhd"
[ -s "$uhd10" ] || ff $(src4k 30 10) -c:v libx265 -preset ultrafast -x265-params log-level=error \
  -pix_fmt yuv420p10le -c:a aac -b:a 128k -shortest "$uhd10"
# ZV_BENCH_ONLY=overload or =first runs that section alone (and makes only the clips it needs).
only=${ZV_BENCH_ONLY:-}
[ -s "$hevc" ] || [ -n "$only" ] || ff $(src 25) -c:v libx265 -preset ultrafast -x265-params log-level=error \
  -pix_fmt yuv420p10le -c:a aac -b:a 128k -shortest "$hevc"
if [ ! -s "$cut" ] && [ -z "$only" ]; then
  ff $(src 30) -c:v libx264 -preset veryfast -g 600 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$work/.longgop.mp4"
  ff -ss 3.3 -i "$work/.longgop.mp4" -c copy "$cut"; rm -f "$work/.longgop.mp4"
fi
bench=$build/bench/zv-playbench
viewer=$build/app/zorvan-viewer
threads=$(nproc)
export SDL_AUDIODRIVER=dummy
# mpv's GPU output wants a runtime directory of its own.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

median() { sort -g | awk '{a[NR]=$1} END { print (NR ? a[int((NR+1)/2)] : 0) }'; }
field() { sed -n "s/.*\"$1\": \([-0-9.]*\).*/\1/p"; }  # a number from one JSON line
timed() {  # timed OUT CMD...: "cpu_s rss_mb" of CMD into OUT (CMD may be stopped by timeout)
  local out=$1 t; shift; t=$(mktemp)
  /usr/bin/time -o "$t" -f "%U %S %M" "$@" >/dev/null 2>&1 || true
  tail -1 "$t" | awk '{printf "%.3f %.1f\n", $1 + $2, $3 / 1024}' >"$out"; rm -f "$t"
}
ratio() { awk -v a="$2" -v b="$3" -v n="$1" 'BEGIN { printf "%-44s ours %9.2f  peer %9.2f  ratio %.2f\n", n, a, b, (b > 0 ? a / b : 0) }'; }

headless() {  # headless NAME CLIP
  local ours_cpu=() ours_rss=() mpv_cpu=() mpv_rss=() t; t=$(mktemp)
  for _ in $(seq "$runs"); do
    "$bench" --seconds 20 "$2" >"$t.json"
    ours_cpu+=("$(field cpu_s <"$t.json")"); ours_rss+=("$(field max_rss_mb <"$t.json")")
    timed "$t" mpv --no-config --vo=null --ao=null --really-quiet --length=20 "$2"
    read -r c r <"$t"; mpv_cpu+=("$c"); mpv_rss+=("$r")
  done
  ratio "$1 CPU s" "$(printf '%s\n' "${ours_cpu[@]}" | median)" "$(printf '%s\n' "${mpv_cpu[@]}" | median)"
  ratio "$1 peak RSS MB" "$(printf '%s\n' "${ours_rss[@]}" | median)" "$(printf '%s\n' "${mpv_rss[@]}" | median)"
  rm -f "$t" "$t.json"
}

if [ -z "$only" ]; then
echo "== headless real time, 20 s (peer: mpv --vo=null --ao=null) =="
headless "1080p30 H.264" "$avc"
headless "1080p HEVC Main 10" "$hevc"

echo "== untimed decode (peer: ffmpeg -threads $threads -f null) =="
frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$avc")
ours=(); peer=()
for _ in $(seq "$runs"); do
  ours+=("$("$bench" --untimed "$avc" | field fps)")
  s=$(date +%s%N); ff -threads "$threads" -i "$avc" -f null -; e=$(date +%s%N)
  peer+=("$(awk -v f="$frames" -v ns=$((e - s)) 'BEGIN { printf "%.1f", f / (ns / 1e9) }')")
done
ratio "1080p30 H.264 frames/s" "$(printf '%s\n' "${ours[@]}" | median)" "$(printf '%s\n' "${peer[@]}" | median)"

echo "== start in sync: stream-copied cut from mid-GOP, 15 s (ours) =="
"$bench" --seconds 15 "$cut" | sed 's/.*\("frames_skipped": [0-9]*\).*\("av_offset_ms": {[^}]*}\).*/\1, \2/'
fi

if [ -x "$viewer" ] && command -v Xvfb >/dev/null; then
  # overload CLIP: 7 s in a 1280x720 window, ours and mpv in turn, RUNS times; medians of each
  # figure. Ours: --stats-json; mpv: mpv_stats.lua. Offsets are picture minus clock for ours,
  # mpv's avsync for mpv; "shown" for mpv is the stream's pictures less the dropped ones.
  overload() {
    local clip=$1 name t r fps ours=() peer=(); name=$(basename "$clip"); t=$(mktemp)
    fps=$(ffprobe -v error -select_streams v:0 -show_entries stream=avg_frame_rate -of csv=p=0 "$clip" | awk -F/ '{print $1 / $2}')
    echo "== overload: $name, 7 s in a 1280x720 window on Xvfb (peer: mpv --vo=gpu --ao=sdl) =="
    for r in $(seq "$runs"); do
      x0=$(xcpu); DISPLAY=$display timed "$t" timeout 60 "$viewer" --stats-json "$t.json" --length 7 --geometry 1280x720 "$clip"; x1=$(xcpu)
      read -r c m <"$t"
      echo "   ours: $(cat "$t.json")"
      ours+=("$(awk -v c="$c" -v a="$x0" -v b="$x1" -v m="$m" \
        -v s="$(field pictures_presented <"$t.json")" -v d="$(field pictures_dropped <"$t.json")" \
        -v l="$(field pictures_late <"$t.json")" -v mean="$(field mean <"$t.json")" -v p="$(field p95 <"$t.json")" \
        'BEGIN { print mean, p, s, d, l, c + b - a, m }')")
      x0=$(xcpu); ZV_MPV_STATS="$t.json" DISPLAY=$display timed "$t" timeout 60 mpv --no-config --vo=gpu --gpu-context=x11egl --ao=sdl --really-quiet \
        --script="$root/bench/mpv_stats.lua" --length=7 --geometry=1280x720 "$clip"; x1=$(xcpu)
      read -r c m <"$t"
      echo "   mpv:  $(cat "$t.json")"
      peer+=("$(awk -v c="$c" -v a="$x0" -v b="$x1" -v m="$m" -v f="$fps" \
        -v d="$(field pictures_dropped <"$t.json")" -v dd="$(field decoder_dropped <"$t.json")" \
        -v l="$(field pictures_late <"$t.json")" -v mean="$(field mean <"$t.json")" -v p="$(field p95 <"$t.json")" \
        'BEGIN { print mean, p, int(7 * f) - d - dd, d + dd, l, c + b - a, m }')")
    done
    local i label
    i=0
    for label in "A/V mean ms" "A/V |p95| ms" "pictures shown" "pictures dropped" "pictures late" "CPU s (player + X)" "peak RSS MB"; do
      i=$((i + 1))
      ratio "$name $label" "$(printf '%s\n' "${ours[@]}" | awk -v i=$i '{print $i}' | median)" \
        "$(printf '%s\n' "${peer[@]}" | awk -v i=$i '{print $i}' | median)"
    done
    rm -f "$t" "$t.json"
  }
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 & xpid=$!
  sleep 1
  xcpu() { awk '{print ($14 + $15) / 100}' "/proc/$xpid/stat"; }
  ours_cpu=(); mpv_cpu=(); ours_rss=(); mpv_rss=(); t=$(mktemp)
  if [ -z "$only" ] || [ "$only" = first ]; then
    # Marked so the observer knows the film's picture from a window's background.
    boxed=$work/hd_1080p30_h264_aac_box.mp4
    [ -s "$boxed" ] || ff $(src 10) -vf "drawbox=x=480:y=270:w=960:h=540:color=0xff8000:t=fill" \
      -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$boxed"
    observer=$build/bench/present_observer
    # first LABEL CMD...: ms from starting CMD to the box on screen
    first() {
      local label=$1 o; shift; o=$(mktemp)
      DISPLAY=$display "$observer" --first ff8000 --seconds 20 --label "$label" >"$o" &
      local opid=$!
      sleep 0.5  # the observer's damage watch in place
      DISPLAY=$display python3 -c 'import os, sys, time
print("%.4f" % time.monotonic(), flush=True)
os.execvp(sys.argv[1], sys.argv[1:])' "$@" >"$o.start" 2>/dev/null & local ppid=$!
      wait "$opid" || true
      kill "$ppid" 2>/dev/null || true; wait "$ppid" 2>/dev/null || true
      awk -v a="$(head -1 "$o.start")" -v b="$(field first_seen <"$o")" 'BEGIN { printf "%.0f\n", (b > 0 ? (b - a) * 1000 : -1) }'
      rm -f "$o" "$o.start"
    }
    echo "== first picture on screen, 1080p30 in a 960x540 window (peer: mpv --vo=gpu) =="
    ours=(); peer=()
    for _ in $(seq "$runs"); do
      ours+=("$(first ours "$viewer" --geometry 960x540 "$boxed")")
      peer+=("$(first mpv mpv --no-config --vo=gpu --gpu-context=x11egl --ao=sdl --really-quiet --geometry=960x540 "$boxed")")
      echo "   ours ${ours[-1]} ms, mpv ${peer[-1]} ms"
    done
    ratio "1080p30 first picture ms" "$(printf '%s\n' "${ours[@]}" | median)" "$(printf '%s\n' "${peer[@]}" | median)"
  fi
  if [ -z "$only" ]; then
  echo "== windowed 960x540 on Xvfb, 20 s: CPU of the player + the X server (peer: mpv --vo=gpu) =="
  for _ in $(seq "$runs"); do
    x0=$(xcpu); DISPLAY=$display timed "$t" timeout 60 "$viewer" --stats-json "$t.json" --length 20 --geometry 960x540 "$avc"; x1=$(xcpu)
    read -r c r <"$t"; ours_cpu+=("$(awk -v c="$c" -v a="$x0" -v b="$x1" 'BEGIN{print c + b - a}')"); ours_rss+=("$r")
    echo "   ours: $(cat "$t.json")"
    x0=$(xcpu); DISPLAY=$display timed "$t" mpv --no-config --vo=gpu --gpu-context=x11egl --ao=sdl --really-quiet --length=20 --geometry=960x540 "$avc"; x1=$(xcpu)
    read -r c r <"$t"; mpv_cpu+=("$(awk -v c="$c" -v a="$x0" -v b="$x1" 'BEGIN{print c + b - a}')"); mpv_rss+=("$r")
  done
  ratio "1080p30 windowed CPU s (player + X)" "$(printf '%s\n' "${ours_cpu[@]}" | median)" "$(printf '%s\n' "${mpv_cpu[@]}" | median)"
  ratio "1080p30 windowed peak RSS MB" "$(printf '%s\n' "${ours_rss[@]}" | median)" "$(printf '%s\n' "${mpv_rss[@]}" | median)"
  fi
  rm -f "$t" "$t.json"
  # The normal 1080p30 clip last: in the same window it must drop nothing.
  if [ -z "$only" ] || [ "$only" = overload ]; then
    for clip in "$uhd" "$uhd10" "$avc"; do overload "$clip"; done
  fi
  kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true
fi
