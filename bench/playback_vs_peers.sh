#!/usr/bin/env bash
# playback_vs_peers.sh [BUILD_DIR]: zv-playbench next to mpv and ffmpeg on the same generated
# 1080p 30 fps H.264 + AAC clip, in one run. Installs mpv if it is missing.
#   untimed decode rate      zv-playbench --untimed     vs  ffmpeg -f null (same threads)
#   real-time CPU, 20 s      zv-playbench --seconds 20   vs  mpv --vo=null --ao=null, 20 s
#   time to first frame      first_frame_ms             vs  mpv --frames=1 (whole process)
#   accurate seek            --seek-storm 20 (GOP 250)  vs  mpv --hr-seek=yes --start=T --frames=1
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=${ZV_BENCH_DIR:-$build/bench-media}
mkdir -p "$work"
if ! command -v mpv >/dev/null || [ ! -x /usr/bin/time ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y -q --no-install-recommends mpv time >/dev/null
fi
clip=$work/hd_1080p30_h264_aac.mp4
gop=$work/hd_1080p30_gop250.mp4
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
[ -s "$clip" ] || ff -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=30 \
  -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=30 \
  -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$clip"
[ -s "$gop" ] || ff -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=30 \
  -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=30 \
  -c:v libx264 -preset veryfast -g 250 -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$gop"
bench=$build/bench/zv-playbench
threads=$(nproc)

cpu_of() {  # cpu_of CMD...: user+system seconds of a command (which may be stopped by timeout)
  local t; t=$(mktemp)
  /usr/bin/time -o "$t" -f "%U %S" "$@" >/dev/null 2>&1 || true
  tail -1 "$t" | awk '{print $1 + $2}'; rm -f "$t"
}
wall_ms_of() {
  local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1 || true; e=$(date +%s%N); echo $(( (e - s) / 1000000 ))
}

echo "== untimed decode =="
"$bench" --untimed "$clip"
frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$clip")
s=$(date +%s%N); ff -threads "$threads" -i "$clip" -f null -; e=$(date +%s%N)
awk -v f="$frames" -v ns=$((e - s)) 'BEGIN { printf "{\"peer\": \"ffmpeg -f null\", \"frames\": %d, \"fps\": %.1f}\n", f, f / (ns / 1e9) }'

echo "== real time, 20 s =="
"$bench" --seconds 20 "$clip"
mpv_cpu=$(cpu_of timeout 20 mpv --no-config --vo=null --ao=null --really-quiet "$clip")
echo "{\"peer\": \"mpv --vo=null --ao=null\", \"cpu_s\": $mpv_cpu}"

echo "== first frame =="
echo "{\"peer\": \"mpv --frames=1 (process start to exit)\", \"wall_ms\": $(wall_ms_of mpv --no-config --vo=null --ao=null --really-quiet --frames=1 "$clip")}"

echo "== accurate seek, GOP 250 =="
"$bench" --seek-storm 20 --seconds 15 "$gop"
base=$(wall_ms_of mpv --no-config --vo=null --ao=null --really-quiet --frames=1 "$gop")
lat=()
for t in 3.3 7.1 11.9 14.2 19.5 22.8 25.1 27.6; do
  w=$(wall_ms_of mpv --no-config --vo=null --ao=null --really-quiet --hr-seek=yes --start=$t --frames=1 "$gop")
  lat+=($((w - base)))
done
printf '%s\n' "${lat[@]}" | sort -n | awk '{a[NR]=$1} END { printf "{\"peer\": \"mpv --hr-seek=yes --start=T --frames=1 minus --frames=1\", \"seek_latency_ms_median\": %d}\n", a[int((NR+1)/2)] }'
