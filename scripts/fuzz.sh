#!/usr/bin/env bash
# fuzz.sh TARGET SECONDS [libFuzzer options...]: builds the fuzz targets (clang-14, libFuzzer,
# ASan + UBSan) in build-fuzz/ and runs TARGET for SECONDS at the lowest CPU priority.
#   TARGET: fuzz_media_source | fuzz_media_seek | fuzz_picture | fuzz_subtitles
# The corpus grows in build-fuzz/corpus/TARGET (seeded from scripts/gen-test-media.sh's small
# files); crashes, hangs (a run over 10 s) and memory blow-ups land in build-fuzz/artifacts/TARGET.
# The run goes on past a crash or hang (fork mode, one job), and ends with a summary line:
# CPU seconds used, executions, coverage features, crashes, hangs, out-of-memory, peak RSS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: fuzz.sh TARGET SECONDS}
seconds=${2:?usage: fuzz.sh TARGET SECONDS}
shift 2
dir=${ZV_FUZZ_BUILD:-$root/build-fuzz}

if [ ! -f "$dir/CMakeCache.txt" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZV_FUZZ=ON >/dev/null
fi
nice -n 10 cmake --build "$dir" -j2 --target "$target" >/dev/null

corpus=$dir/corpus/$target
artifacts=$dir/artifacts/$target
mkdir -p "$corpus" "$artifacts"
# Artifacts are counted per run.
rm -f "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-*
if [ -z "$(ls -A "$corpus")" ]; then
  media=$dir/media
  bash "$root/scripts/gen-test-media.sh" "$media" >/dev/null
  case $target in
    fuzz_picture) seeds=$(ls "$media"/picture*) ;;
    fuzz_subtitles) seeds=$(ls "$media"/subtitles_*.* "$media"/subtitled.en.srt) ;;
    *) seeds=$(ls "$media"/seed_* "$media"/bars_yuv420p.nut "$media"/audio_rate_change.mp3) ;;
  esac
  for f in $seeds; do
    # Seeds are cut small: a short input mutates and runs fast.
    if [ "$target" = fuzz_subtitles ]; then
      # A file read whole (mode byte 0: by the name of a SubRip file; the probe decides), and
      # its bytes as packets of some of the codecs.
      { printf '\x00'; head -c 32768 "$f"; } > "$corpus/$(basename "$f").file"
      for mode in 4 5 6 9 11; do
        { printf "\\x$(printf %02x $mode)"; head -c 32768 "$f"; } > "$corpus/$(basename "$f").codec$mode"
      done
      continue
    fi
    if [ "$target" = fuzz_media_seek ]; then
      # No seek; then two seeks (0.1 s after 2 frames, 0.0 s after 5).
      { printf '\x00'; head -c 32768 "$f"; } > "$corpus/$(basename "$f").noseek"
      { printf '\x02\x0a\x00\x02\x00\x00\x05'; head -c 32768 "$f"; } > "$corpus/$(basename "$f").seeks"
    else
      head -c 32768 "$f" > "$corpus/$(basename "$f")"
    fi
  done
fi

# Inputs that once crashed or hung the media source run again with every media run.
extra=""
[ "$target" = fuzz_media_source ] && extra=$root/tests/fixtures/fuzz

export SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen
# Leak checks stay on: the engine must free what a run allocated once it has closed.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
log=$dir/$target.log
cd "$artifacts"
# GNU time reports the largest resident size of the fuzzer and its job processes.
/usr/bin/time -f 'peak_rss_kb %M cpu_s %U %S' -o "$dir/$target.time" \
  nice -n 19 "$dir/fuzz/$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -timeout=10 -rss_limit_mb=2560 -print_funcs=0 -max_len=65536 -max_total_time="$seconds" \
  -artifact_prefix="$artifacts/" "$@" "$corpus" $extra > "$log" 2>&1 || true

last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)
execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
cov=$(sed -E 's/.* cov: ([0-9]+) .*/\1/' <<<"$last")
ft=$(sed -E 's/.* ft: ([0-9]+) .*/\1/' <<<"$last")
corp=$(sed -E 's/.* corp: ([0-9]+) .*/\1/' <<<"$last")
# Sanitizer reports and leaks both count as crashes.
crashes=$(ls "$artifacts" | grep -cE '^(crash|leak)-' || true)
hangs=$(ls "$artifacts" | grep -c '^timeout-' || true)
ooms=$(ls "$artifacts" | grep -c '^oom-' || true)
rss=$(awk '/peak_rss_kb/ {print $2}' "$dir/$target.time" | tail -1)
cpu=$(awk '/peak_rss_kb/ {printf "%d", $4 + $5}' "$dir/$target.time" | tail -1)
summary="$target: seconds=$seconds cpu_seconds=${cpu:-0} executions=${execs:-0}"
summary="$summary coverage=${cov:-0} features=${ft:-0} corpus=${corp:-0} crashes=$crashes"
summary="$summary hangs=$hangs ooms=$ooms peak_rss_mb=$(( ${rss:-0} / 1024 ))"
echo "$summary"
# ZV_FUZZ_FAIL_ON_CRASH=1 (CI): a crash found in this run fails it.
if [ "${ZV_FUZZ_FAIL_ON_CRASH:-0}" = 1 ] && [ "$crashes" -gt 0 ]; then
  grep -A30 'ERROR: ' "$log" | head -60 >&2
  exit 1
fi
