#!/usr/bin/env bash
# hdr_pacing.sh [BUILD_DIR] [SECONDS]: what tone mapping costs. One run on one Xvfb screen
# (1280x720, 60 Hz notional refresh), controls hidden, of a 1080p30 HDR10 film (HEVC Main 10, PQ,
# BT.2020, 1000-nit mastering display), played by zorvan-viewer (tone-mapped), by zorvan-viewer
# again on the same bitstream tagged SDR (BT.709 transfer and primaries: the plain path, same
# decode), and by mpv --vo=gpu (which tone-maps too). Printed per case: present_observer's JSON
# (frames seen and skipped, interval mean and sd, share of frames held for other than their one
# frame period) and the player's CPU use over the measured seconds (per cent of one core).
# The film carries its frame number in squares across the middle (white in SDR terms, so 203
# nits in the HDR film: bright enough for the observer either way).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-10}
work=${ZV_BENCH_DIR:-$build/bench-media}
mkdir -p "$work"
for tool in mpv xdotool; do
  if ! command -v $tool >/dev/null; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y -q --no-install-recommends $tool >/dev/null
  fi
done
observer=$build/bench/present_observer
viewer=$build/app/zorvan-viewer
for f in "$observer" "$viewer"; do
  [ -x "$f" ] || { echo "missing $f (build first; present_observer needs libxdamage-dev)" >&2; exit 1; }
done
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

hdr=$work/hdr10_1080p30_coded.mkv
sdr=$work/hdr10_1080p30_coded_tagged_sdr.mkv
if [ ! -s "$hdr" ]; then
  sq=96 y=$(((1080 - 96) / 2))
  boxes="drawbox=x=0:y=$y:w=$((8 * sq)):h=$sq:color=black:t=fill"
  for k in 0 1 2 3 4 5 6 7; do
    boxes="$boxes,drawbox=x=$((k * sq)):y=$y:w=$sq:h=$sq:color=white:t=fill:enable='mod(floor(n/$((1 << k))),2)'"
  done
  # SDR BT.709 picture → linear light (SDR white = 203 nits) → PQ BT.2020, 10 bits.
  ff -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=40 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=40 \
    -vf "$boxes,format=yuv420p,setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv,zscale=t=linear:npl=203,format=gbrpf32le,zscale=p=bt2020:t=smpte2084:m=bt2020nc:r=tv:npl=203,format=yuv420p10le" \
    -c:v libx265 -preset ultrafast -g 60 \
    -x265-params "log-level=error:hdr10=1:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50):max-cll=1000,400" \
    -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc \
    -c:a aac -b:a 128k -shortest "$hdr"
fi
# The same bitstream with BT.709 transfer and primaries in its VUI and container.
[ -s "$sdr" ] || ff -i "$hdr" -c copy \
  -bsf:v "hevc_metadata=transfer_characteristics=1:colour_primaries=1" \
  -color_trc bt709 -color_primaries bt709 "$sdr"

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

size=1280x720
display=97
while [ -e /tmp/.X11-unix/X$display ] || [ -e /tmp/.X$display-lock ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=("$!")
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done
export DISPLAY=:$display

ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
hz=$(getconf CLK_TCK)

# measure LABEL CMD...: starts the player, lets its controls fade, watches it for SECONDS.
measure() {
  local label=$1; shift
  "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 1.5
  local win
  for win in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    xdotool windowmove "$win" 0 0 windowsize "$win" "${size%x*}" "${size#*x}" 2>/dev/null || true
  done
  xdotool mousemove 640 360
  sleep 8  # a still pointer: our controls fade after 5 s of playing
  local t0; t0=$(ticks "$pid")
  local json; json=$("$observer" --seconds "$seconds" --refresh 60 --row $((${size#*x} / 2)) \
    --label "$label" || true)
  local t1; t1=$(ticks "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local cpu; cpu=$(awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$seconds" 'BEGIN{printf "%.1f", (b - a) * 100 / hz / s}')
  echo "${json%\}}, \"cpu_percent\": $cpu}"
}

run_ours() { exec env SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb "$viewer" --new-window -geometry "$size+0+0" "$1"; }
measure "zorvan-viewer HDR10 tone-mapped" run_ours "$hdr"
measure "zorvan-viewer same film tagged SDR" run_ours "$sdr"
measure "mpv HDR10 tone-mapped" env SDL_AUDIODRIVER=dummy mpv --no-config --vo=gpu \
  --gpu-context=x11egl --ao=sdl --geometry="$size+0+0" --no-border --really-quiet "$hdr"
