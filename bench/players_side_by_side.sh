#!/usr/bin/env bash
# players_side_by_side.sh [BUILD_DIR] [SECONDS]: our engine's player and the GStreamer player on the
# same generated 20 s 1080p 30 fps H.264 + AAC clip, in one run, each in its own process on one
# Xvfb screen (so each peak RSS is that player's), with the same outputs: a visible 960x540 view
# and a null sound device (SDL's dummy driver; GStreamer's default sink falls back to a clocked
# fake sink without a sound server). Prints one JSON line per player: real-time CPU, pictures
# shown, accurate-seek latency (median of 20 while playing: to completion and to the next picture) and peak RSS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-20}
work=${ZV_BENCH_DIR:-$build/bench-media}
mkdir -p "$work"
clip=$work/hd_1080p30_20s_h264_aac.mp4
[ -s "$clip" ] || ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=20 \
  -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=20 \
  -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$clip"
bench=$build/bench/zv_player_bench
# One X server for both runs (xvfb-run's shell passes no functions on, hence the inline loop).
xvfb-run -a -s "-screen 0 1280x720x24" env SDL_AUDIODRIVER=dummy PULSE_SERVER=none bash -c '
  for player in engine system; do "$0" --player=$player --seconds "$1" --seeks 20 "$2"; done
' "$bench" "$seconds" "$clip"
