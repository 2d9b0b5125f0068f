#!/usr/bin/env bash
# decode_vs_ffmpeg.sh BUILD_DIR [THREADS] [RUNS]: decodes a 1080p H.264 clip with our decode
# pipeline and with `ffmpeg -threads N -i clip -f null -`, in the same run, and prints both rates.
# The clip (testsrc2 1920x1080, 30 fps, 10 s, libx264) is made once in BUILD_DIR/bench-media.
set -euo pipefail
build=${1:?usage: decode_vs_ffmpeg.sh BUILD_DIR [THREADS] [RUNS]}
threads=${2:-2}
runs=${3:-3}
bin="$build/bench/decode_pipeline_bench"
[ -x "$bin" ] || { echo "build the decode_pipeline_bench target first" >&2; exit 1; }
media="$build/bench-media"
mkdir -p "$media"
clip="$media/testsrc2_1080p30_10s.mp4"
if [ ! -s "$clip" ]; then
  ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p "$clip.tmp.mp4"
  mv "$clip.tmp.mp4" "$clip"
fi
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$clip")
echo "clip: $clip ($frames frames), threads $threads, best of $runs"
best_ff=0
best_us=0
for i in $(seq "$runs"); do
  t0=$(date +%s.%N)
  ffmpeg -hide_banner -loglevel error -nostdin -threads "$threads" -i "$clip" -f null -
  t1=$(date +%s.%N)
  ff=$(echo "$frames / ($t1 - $t0)" | bc -l)
  us=$("$bin" "$clip" "$threads" | sed -n 's/.*= \([0-9.]*\) fps.*/\1/p')
  best_ff=$(echo "if ($ff > $best_ff) $ff else $best_ff" | bc -l)
  best_us=$(echo "if ($us > $best_us) $us else $best_us" | bc -l)
  printf 'run %d: ffmpeg %.1f fps, pipeline %.1f fps\n' "$i" "$ff" "$us"
done
printf 'ffmpeg   %.1f fps\npipeline %.1f fps\nratio    %.2f\n' "$best_ff" "$best_us" "$(echo "$best_us / $best_ff" | bc -l)"
