#!/usr/bin/env bash
# controls_pacing.sh [BUILD_DIR] [SECONDS]: frame pacing and CPU of zorvan-viewer with its controls
# shown and hidden, next to mpv with its on-screen controller shown and hidden, in one run on one
# Xvfb screen (1280x720, 60 Hz notional refresh). Two clips: 1080p30 and 720p60 H.264 + AAC, each
# carrying its frame number in squares across the middle for bench/present_observer.
# "shown": the pointer moves over the window every 0.4 s (our controls and mpv's controller stay
# up); "hidden": the pointer rests and the controls have faded (ours after 5 s of playing).
# Printed per player, state and clip: present_observer's JSON (frames seen and skipped, interval
# mean and sd, share of frames held for other than their one frame period) and the player's CPU
# use over the measured seconds (user + system, per cent of one core). ZV_BENCH_CLIPS picks the
# clips ("WIDTHxHEIGHT RATE", separated by ";"), ZV_BENCH_STATES the states ("hidden shown"; add
# "hover" for the slider's preview); ZV_BENCH_MPV=0 leaves mpv out.
# "hover": the pointer sweeps along the time slider, a new place every 0.2 s (our slider previews
# the picture at each: a decode on its own thread until the key frames are all known; mpv's
# controller shows the time there). Compare it with "shown", where the controls are up without it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-10}
work=${ZV_BENCH_DIR:-$build/bench-media}
mkdir -p "$work"
source "$root/bench/lib.sh"
zv_need_tools mpv xdotool
zv_need_binaries

# coded clip: WIDTHxHEIGHT RATE -> path. The code squares take the same share of the width as in
# the 1920-wide clip the observer assumes (96 px there). They lie across the middle of the
# picture: the top and bottom edges are under the players' controls when those are shown, and a
# translucent bar over the squares would make the observer misread them.
clip() {
  local size=$1 rate=$2 width=${1%x*} height=${1#*x}
  local path=$work/coded_middle_${size}_${rate}.mp4
  local sq=$((96 * width / 1920))
  local y=$(((height - sq) / 2))
  if [ ! -s "$path" ]; then
    local boxes; boxes=$(zv_code_boxes "$sq" "$y")
    ffmpeg -hide_banner -loglevel error -nostdin -y \
      -f lavfi -i testsrc2=size=$size:rate=$rate:duration=40 \
      -f lavfi -i sine=frequency=440:sample_rate=48000:duration=40 \
      -vf "$boxes" -c:v libx264 -preset veryfast -g $((2 * rate)) -pix_fmt yuv420p \
      -c:a aac -b:a 128k -shortest "$path"
  fi
  echo "$path"
}

size=1280x720
zv_start_xvfb "$size"

# ZV_BENCH_CLIPS="1280x720 60" measures one clip only.
IFS=';' read -r -a specs <<<"${ZV_BENCH_CLIPS:-1920x1080 30;1280x720 60}"
for spec in "${specs[@]}"; do
  set -- $spec
  path=$(clip "$1" "$2")
  # The observer counts a frame as on time when it lasts two of its refreshes: 60 Hz for the
  # 30 fps clip, 120 for the 60 fps one (one 60 Hz refresh each).
  refresh=$(( $2 * 2 ))
  for state in ${ZV_BENCH_STATES:-hidden shown}; do
    zv_measure "zorvan-viewer $1@$2 $state" $state $refresh env SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
      "$viewer" --new-window -geometry "$size+0+0" "$path"
    [ "${ZV_BENCH_MPV:-1}" = 0 ] && continue  # ours alone, for repeated runs
    zv_measure "mpv $1@$2 $state" $state $refresh env SDL_AUDIODRIVER=dummy mpv --no-config --vo=gpu \
      --gpu-context=x11egl --ao=sdl --geometry="$size+0+0" --no-border --really-quiet \
      --osc=yes "$path"
  done
done
