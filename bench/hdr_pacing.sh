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
source "$root/bench/lib.sh"
zv_need_tools mpv xdotool
zv_need_binaries
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

hdr=$work/hdr10_1080p30_coded.mkv
sdr=$work/hdr10_1080p30_coded_tagged_sdr.mkv
if [ ! -s "$hdr" ]; then
  sq=96 y=$(((1080 - 96) / 2))
  boxes=$(zv_code_boxes "$sq" "$y")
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

size=1280x720
zv_start_xvfb "$size"

run_ours() { exec env SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb "$viewer" --new-window -geometry "$size+0+0" "$1"; }
zv_measure "zorvan-viewer HDR10 tone-mapped" hidden 60 run_ours "$hdr"
zv_measure "zorvan-viewer same film tagged SDR" hidden 60 run_ours "$sdr"
zv_measure "mpv HDR10 tone-mapped" hidden 60 env SDL_AUDIODRIVER=dummy mpv --no-config --vo=gpu \
  --gpu-context=x11egl --ao=sdl --geometry="$size+0+0" --no-border --really-quiet "$hdr"
