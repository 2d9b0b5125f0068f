#!/usr/bin/env bash
# picture_vs_peers.sh [BUILD_DIR]: the picture window and the movie save beside peers, in one run
# on one Xvfb screen (2560x1440, so 1920x1080 windows fit).
#   1. zoom in, zoom out, fit and resize of an 8000x6000 picture at 1280x720 and 1920x1080 windows:
#      call to picture flushed to the X server, median and worst of 20 (picture_window_bench)
#   2. open to first picture of that picture (JPEG), 5 runs each, median: ours (process start to
#      the first paint), feh (process start to its window on the X server, polled every 5 ms),
#      a plain QImageReader load (process start to decoded); peak RSS of each of ours
#   3. movie save throughput of a 1 GB file beside cp, page cache dropped... where allowed
#      (otherwise warm cache for both), destination on the same file system
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=${ZV_BENCH_DIR:-$build/bench-media}
mkdir -p "$work"
bench=$build/bench/picture_window_bench
[ -x "$bench" ] || { echo "missing $bench (cmake --build $build --target picture_window_bench)" >&2; exit 1; }
for tool in feh xdotool; do
  if ! command -v $tool >/dev/null; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y -q --no-install-recommends $tool >/dev/null
  fi
done
picture=$work/big_8000x6000.jpg
[ -s "$picture" ] || ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi \
  -i "testsrc2=size=8000x6000:rate=1" -frames:v 1 -q:v 3 "$picture"

inner() {
  export QT_QPA_PLATFORM=xcb
  echo "== picture window steps (8000x6000)"
  "$bench" steps "$picture" 1280x720 1920x1080
  echo "== open to first picture (median of 5, ms)"
  median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
  ours=() reader=() feh=() rss=()
  for i in 1 2 3 4 5; do
    t0=$(date +%s%N); out=$("$bench" open "$picture")
    ours+=($(( ($(echo "$out" | awk '/first-picture-ns/ {print $2}') - t0) / 1000000 )))
    rss+=($(( $(echo "$out" | awk '/peak-rss-kb/ {print $2}') / 1024 )))
    t0=$(date +%s%N); out=$("$bench" reader "$picture")
    reader+=($(( ($(echo "$out" | awk '/first-picture-ns/ {print $2}') - t0) / 1000000 )))
    t0=$(date +%s%N); feh --geometry 1653x1240 --scale-down --title zvbenchfeh "$picture" & pid=$!
    until xdotool search --name zvbenchfeh >/dev/null 2>&1; do sleep 0.005; done
    feh+=($(( ($(date +%s%N) - t0) / 1000000 ))); kill $pid; wait $pid 2>/dev/null || true
  done
  echo "  ours (zorvan picture window)  $(printf '%s\n' "${ours[@]}" | median) ms   peak RSS $(printf '%s\n' "${rss[@]}" | median) MB"
  echo "  feh                           $(printf '%s\n' "${feh[@]}" | median) ms"
  echo "  plain QImageReader (decode)   $(printf '%s\n' "${reader[@]}" | median) ms"
}
if [ "${ZV_BENCH_INNER:-}" = 1 ]; then inner; exit 0; fi
# The window part runs again inside its own X server (xvfb-run's shell drops exported functions).
ZV_BENCH_INNER=1 xvfb-run -a -s "-screen 0 2560x1440x24 -noreset" bash "$0" "$build"

echo "== movie save beside cp (1 GB)"
movie=$work/save_1g.bin
[ -s "$movie" ] || head -c 1073741824 /dev/urandom > "$movie"
sync
drop() { sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true; }
for round in 1 2; do
  drop; rm -f "$work/cp_copy.bin"; t0=$(date +%s%N); cp "$movie" "$work/cp_copy.bin"; sync
  t1=$(date +%s%N); echo "  cp (+sync)             $(( 1024 * 1000000000 / (t1 - t0) )) MB/s"
  drop; rm -f "$work/zv_copy.bin"; "$bench" copy "$movie" "$work/zv_copy.bin" | sed 's/^/  ours (fdatasync)       /'
  drop; rm -f "$work/zv_copy.bin"; "$bench" copy "$movie" "$work/zv_copy.bin" 4096 | sed 's/^/  ours at 4 KiB chunks   /'
done
cmp "$movie" "$work/zv_copy.bin" && echo "  copies identical"
rm -f "$work/cp_copy.bin" "$work/zv_copy.bin"
