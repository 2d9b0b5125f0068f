#!/usr/bin/env bash
# subtitles_pacing.sh [BUILD_DIR] [SECONDS]: frame pacing and CPU of zorvan-viewer playing a
# 1080p30 film with ASS subtitles on screen most of the time, beside the same film with its
# subtitles off and beside mpv showing the same subtitles, in one run on one Xvfb screen
# (1280x720, 60 Hz notional refresh), the controls hidden. The clip carries its frame number in
# squares across the middle for bench/present_observer; the subtitles lie at the bottom, away
# from them: a styled two-line event of 3.5 s every 4 s, outlined, shadowed and faded in; and the
# same lines as SubRip text (drawn in the players' own default style), ours beside mpv's.
# Printed per case: present_observer's JSON (frames seen and skipped, interval mean and sd, share
# of frames held for other than their one frame period) and the player's CPU use over the
# measured seconds (user + system, per cent of one core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-10}
work=${ZV_BENCH_DIR:-$build/bench-media}
mkdir -p "$work"
source "$root/bench/lib.sh"
zv_need_tools mpv xdotool
zv_need_binaries

# The coded 1080p30 clip (squares in the middle row, as bench/controls_pacing.sh makes it) with
# an ASS track; "on" marks the track default (shown from the start), "off" leaves it unmarked,
# "srt" carries the lines as a SubRip track, marked default.
film() {
  local mark=$1 path=$work/subtitled_1080p30_$1.mkv
  if [ ! -s "$path" ]; then
    local width=1920 height=1080 rate=30 sq=96
    local y=$(((height - sq) / 2))
    local boxes; boxes=$(zv_code_boxes "$sq" "$y")
    local ass=$work/subtitles_bench.ass
    {
      printf '[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\n\n[V4+ Styles]\n'
      printf 'Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n'
      printf 'Style: Film,DejaVu Sans,64,&H0000FFFF,&H0000FFFF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,3,2,2,40,40,60,1\n\n'
      printf '[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n'
      for i in $(seq 0 9); do
        printf 'Dialogue: 0,0:00:%02d.00,0:00:%02d.50,Film,,0,0,0,,{\\fad(200,200)}Line %d of the film, spoken here\\Nand a second line under it\n' \
          $((i * 4)) $((i * 4 + 3)) "$i"
      done
    } > "$ass"
    local srt=$work/subtitles_bench.srt codec=ass
    for i in $(seq 0 9); do
      printf '%d\n00:00:%02d,000 --> 00:00:%02d,500\nLine %d of the film, spoken here\nand a second line under it\n\n' \
        $((i + 1)) $((i * 4)) $((i * 4 + 3)) "$i"
    done > "$srt"
    local disposition=0
    [ "$mark" != off ] && disposition=default
    if [ "$mark" = srt ]; then ass=$srt; codec=srt; fi
    ffmpeg -hide_banner -loglevel error -nostdin -y \
      -f lavfi -i testsrc2=size=${width}x${height}:rate=$rate:duration=40 \
      -f lavfi -i sine=frequency=440:sample_rate=48000:duration=40 -i "$ass" \
      -map 0 -map 1 -map 2 -vf "$boxes" -c:v libx264 -preset veryfast -g $((2 * rate)) \
      -pix_fmt yuv420p -c:a aac -b:a 128k -c:s $codec -disposition:s:0 $disposition -shortest "$path"
  fi
  echo "$path"
}

size=1280x720
zv_start_xvfb "$size"

on=$(film on)
off=$(film off)
srt=$(film srt)
for round in 1 2; do
  zv_measure "zorvan-viewer subtitles on ($round)" hidden 60 env SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
    "$viewer" --new-window -geometry "$size+0+0" "$on"
  zv_measure "zorvan-viewer subtitles off ($round)" hidden 60 env SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
    "$viewer" --new-window -geometry "$size+0+0" "$off"
  zv_measure "mpv subtitles on ($round)" hidden 60 env SDL_AUDIODRIVER=dummy mpv --no-config --vo=gpu \
    --gpu-context=x11egl --ao=sdl --geometry="$size+0+0" --no-border --really-quiet --sid=1 \
    "$on"
  measure "zorvan-viewer SubRip on ($round)" env SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
    "$viewer" --new-window -geometry "$size+0+0" "$srt"
  measure "mpv SubRip on ($round)" env SDL_AUDIODRIVER=dummy mpv --no-config --vo=gpu \
    --gpu-context=x11egl --ao=sdl --geometry="$size+0+0" --no-border --really-quiet --sid=1 \
    "$srt"
done
