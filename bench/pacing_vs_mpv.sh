#!/usr/bin/env bash
# pacing_vs_mpv.sh [BUILD_DIR] [SECONDS]: frame pacing as the X server shows it, zorvan-viewer next
# to mpv --vo=gpu, on the same Xvfb screen (60 Hz notional refresh, no vsync), in one run.
# The clip is 1080p30 H.264 + AAC carrying its frame number in black and white squares along the
# top edge; bench/present_observer reads them on every damage event. Each player runs borderless
# at the screen's size, with audio going nowhere (SDL's dummy driver; mpv both with --ao=null and
# with SDL's dummy driver), at two view sizes; ours also with ZV_DIRECT_PRESENT=0, the way the
# pictures go when a GL widget lies over the video (other widgets are blended in on the direct
# way). Printed per player and size: frames seen and skipped, interval mean and sd, and the
# share of frames held for other than exactly two refreshes. Installs mpv if it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-10}
work=${ZV_BENCH_DIR:-$build/bench-media}
mkdir -p "$work"
source "$root/bench/lib.sh"
zv_need_tools mpv
zv_need_binaries

clip=$work/coded_1080p30.mp4
if [ ! -s "$clip" ]; then
  boxes=$(zv_code_boxes 96 0)
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=30 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=30 \
    -vf "$boxes" -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p -c:a aac -b:a 128k \
    -shortest "$clip"
fi

for size in 640x360 1280x720; do
  zv_start_xvfb "$size"

  run() {  # run LABEL CMD...: start the player, watch it once it has settled, stop it
    local label=$1; shift
    "$@" >/dev/null 2>&1 &
    local pid=$!
    sleep 2
    "$observer" --seconds "$seconds" --label "$label $size" || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  }
  run zorvan-viewer env SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
    "$viewer" --new-window -geometry "$size+0+0" "$clip"
  # The same with every picture composed by the widget stack, as when widgets overlay the video.
  run "zorvan-viewer (widget path)" env ZV_DIRECT_PRESENT=0 SDL_AUDIODRIVER=dummy \
    QT_QPA_PLATFORM=xcb "$viewer" --new-window -geometry "$size+0+0" "$clip"
  run "mpv --vo=gpu --ao=null" mpv --no-config --vo=gpu --gpu-context=x11egl --ao=null \
    --geometry="$size+0+0" --no-border --really-quiet "$clip"
  # The same audio device as ours, so both pictures follow the same kind of audio clock.
  run "mpv --vo=gpu --ao=sdl (dummy)" env SDL_AUDIODRIVER=dummy mpv --no-config --vo=gpu \
    --gpu-context=x11egl --ao=sdl --geometry="$size+0+0" --no-border --really-quiet "$clip"
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
done
