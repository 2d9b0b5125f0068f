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
    local boxes="drawbox=x=0:y=$y:w=$((8 * sq)):h=$sq:color=black:t=fill"
    for k in 0 1 2 3 4 5 6 7; do
      boxes="$boxes,drawbox=x=$((k * sq)):y=$y:w=$sq:h=$sq:color=white:t=fill:enable='mod(floor(n/$((1 << k))),2)'"
    done
    ffmpeg -hide_banner -loglevel error -nostdin -y \
      -f lavfi -i testsrc2=size=$size:rate=$rate:duration=40 \
      -f lavfi -i sine=frequency=440:sample_rate=48000:duration=40 \
      -vf "$boxes" -c:v libx264 -preset veryfast -g $((2 * rate)) -pix_fmt yuv420p \
      -c:a aac -b:a 128k -shortest "$path"
  fi
  echo "$path"
}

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

# measure LABEL STATE REFRESH CMD...: starts the player, brings it to STATE, watches it.
measure() {
  local label=$1 state=$2 refresh=$3; shift 3
  "$@" >/dev/null 2>&1 &
  local pid=$! jiggler=""
  # Both windows cover the screen at 0,0, where the observer reads the code; ours fits itself to
  # the movie once it is ready, so the place and size are set again after that.
  sleep 1.5
  local win
  for win in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    xdotool windowmove "$win" 0 0 windowsize "$win" "${size%x*}" "${size#*x}" 2>/dev/null || true
  done
  xdotool mousemove 640 360
  if [ "$state" = shown ]; then
    ( while :; do xdotool mousemove 640 360; sleep 0.2; xdotool mousemove 650 362; sleep 0.2; done ) &
    jiggler=$!
    sleep 2
  elif [ "$state" = hover ]; then
    # Along the slider's row (ours lies 64 px above the window's bottom; mpv's bar about there
    # too), 27 px a step: 40 places across, so each step is a time not seen before in one sweep.
    local row=$((${size#*x} - 64))
    ( while :; do for x in $(seq 40 27 1240); do xdotool mousemove "$x" "$row"; sleep 0.2; done; done ) &
    jiggler=$!
    sleep 2
  else
    sleep 8  # playing 5 s with a still pointer: our controls fade; mpv's controller too
  fi
  local t0; t0=$(ticks "$pid")
  # The squares' row in the middle of the screen (the clips fill it, both 16:9).
  local json; json=$("$observer" --seconds "$seconds" --refresh "$refresh" --row $((${size#*x} / 2)) \
    --label "$label $state" || true)
  local t1; t1=$(ticks "$pid")
  [ -n "$jiggler" ] && { kill "$jiggler" 2>/dev/null || true; wait "$jiggler" 2>/dev/null || true; }
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local cpu; cpu=$(awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$seconds" 'BEGIN{printf "%.1f", (b - a) * 100 / hz / s}')
  echo "${json%\}}, \"cpu_percent\": $cpu}"
}

# ZV_BENCH_CLIPS="1280x720 60" measures one clip only.
IFS=';' read -r -a specs <<<"${ZV_BENCH_CLIPS:-1920x1080 30;1280x720 60}"
for spec in "${specs[@]}"; do
  set -- $spec
  path=$(clip "$1" "$2")
  # The observer counts a frame as on time when it lasts two of its refreshes: 60 Hz for the
  # 30 fps clip, 120 for the 60 fps one (one 60 Hz refresh each).
  refresh=$(( $2 * 2 ))
  for state in ${ZV_BENCH_STATES:-hidden shown}; do
    measure "zorvan-viewer $1@$2" $state $refresh env SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
      "$viewer" --new-window -geometry "$size+0+0" "$path"
    [ "${ZV_BENCH_MPV:-1}" = 0 ] && continue  # ours alone, for repeated runs
    measure "mpv $1@$2" $state $refresh env SDL_AUDIODRIVER=dummy mpv --no-config --vo=gpu \
      --gpu-context=x11egl --ao=sdl --geometry="$size+0+0" --no-border --really-quiet \
      --osc=yes "$path"
  done
done
