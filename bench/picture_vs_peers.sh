#!/usr/bin/env bash
# picture_vs_peers.sh [BUILD_DIR]: the picture window and the movie save beside peers, in one run
# on one Xvfb screen (2560x1440, so 1920x1080 windows fit).
#   1. zoom in, zoom out, wheel zoom at the pointer, a drag step, fit and resize of the 8000x6000
#      picture at 1280x720 and 1920x1080 windows: event or call to picture flushed to the X
#      server, median and worst of 20 (picture_window_bench steps; ours only: the peers have no
#      way in to time one step)
#   2. open to first picture on screen of a 24-megapixel JPEG and of the 8000x6000 PNG, ours
#      (the built viewer), feh and eog, 5 runs each, median: from process start until rows of
#      the X screen show the picture (picture_window_bench watch; the pictures are one colour with
#      noise, so any viewer's window is seen the same way), and the peak RSS of each process
#      (GNU time), which is ended 1.5 s after its picture appeared
#   3. a step to the next 24-megapixel JPEG of a folder (the Right key, sent with xdotool to the
#      focused window 2 s after the first picture appeared, time for any decoding ahead), ours,
#      feh and eog, 5 runs each, median: from the key until rows of the X screen show the next
#      picture; ours also with the key sent 0.3 s after its first picture
#   4. movie save throughput of a 1 GB file beside cp, page cache dropped... where allowed
#      (otherwise warm cache for both), destination on the same file system
#   5. open to first picture on screen of a 12-megapixel (4000x3000) HEIC, AVIF and JPEG XL (and
#      a JPEG of the same picture beside them), ours and the peers that are installed and read the
#      format (eog with libheif's and libavif's pixbuf loaders, qimgv, feh), as in 2.
# ZV_BENCH_PARTS: the parts to run (default "1 2 3 4 5"); "5" alone installs nothing and runs
# only the peers that are there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=${ZV_BENCH_DIR:-$build/bench-media}
mkdir -p "$work"
bench=$build/bench/picture_window_bench
viewer=$build/app/zorvan-viewer
for x in "$bench" "$viewer"; do
  [ -x "$x" ] || { echo "missing $x (cmake --build $build --target picture_window_bench zorvan-viewer)" >&2; exit 1; }
done
parts=${ZV_BENCH_PARTS:-1 2 3 4 5}
part() { [[ " $parts " == *" $1 "* ]]; }
tools="time xdotool"
part 2 || part 3 && tools="feh eog $tools"
for tool in $tools; do
  if ! dpkg-query -W -f='${Status}' $tool 2>/dev/null | grep -q "install ok installed"; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $tool >/dev/null
  fi
done
# One colour with noise: a photograph's entropy for the decoders, and a colour the watcher finds.
colour=b03060
noisy() { echo "color=c=0x$colour:size=$1:rate=1,noise=alls=12:allf=t"; }
if part 1 || part 2 || part 3; then
  jpeg=$work/photo_6000x4000.jpg
  png=$work/photo_8000x6000.png
  [ -s "$jpeg" ] || ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "$(noisy 6000x4000)" \
    -frames:v 1 -q:v 3 "$jpeg"
  [ -s "$png" ] || ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "$(noisy 8000x6000)" \
    -frames:v 1 -pix_fmt rgb24 "$png"
  # A folder of three such JPEGs in other colours for the step.
  colour2=3060b0
  folder=$work/step_folder
  mkdir -p "$folder"
  for c in 1:$colour 2:$colour2 3:30b060; do
    [ -s "$folder/s${c%%:*}.jpg" ] || ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi \
      -i "$(noisy 6000x4000 | sed "s/$colour/${c#*:}/")" -frames:v 1 -q:v 3 "$folder/s${c%%:*}.jpg"
  done
fi

# 12 megapixels of a phone's photo in the formats phones and the web make, one colour with noise.
colour3=60b030
formats_source=$work/photo_4000x3000.png
heic=$work/photo_4000x3000.heic
avif=$work/photo_4000x3000.avif
jxl=$work/photo_4000x3000.jxl
jpeg12=$work/photo_4000x3000.jpg
if part 5; then
  [ -s "$formats_source" ] || ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi \
    -i "$(noisy 4000x3000 | sed "s/$colour/$colour3/")" -frames:v 1 -pix_fmt rgb24 "$formats_source"
  [ -s "$heic" ] || heif-enc -q 80 "$formats_source" -o "$heic" >/dev/null
  [ -s "$avif" ] || avifenc -s 8 -j all --min 20 --max 30 "$formats_source" "$avif" >/dev/null
  [ -s "$jxl" ] || cjxl --quiet -d 1 "$formats_source" "$jxl"
  [ -s "$jpeg12" ] || ffmpeg -hide_banner -loglevel error -nostdin -y -i "$formats_source" \
    -q:v 3 "$jpeg12"
fi

inner() {
  export QT_QPA_PLATFORM=xcb
  median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
  installed() { command -v "$1" >/dev/null; }
  # run NAME COMMAND...: 5 times; median ms to the picture on screen and median peak RSS in MB.
  run() {
    local name=$1; shift
    local times=() rss=() i t0 seen
    for i in 1 2 3 4 5; do
      "$bench" watch $colour 60 > "$work/watch.out" & local watcher=$!
      sleep 0.3  # the watcher is up and sees no picture yet
      t0=$(date +%s%N)
      /usr/bin/time -f %M -o "$work/rss.out" "$@" >/dev/null 2>&1 & local pid=$!
      if wait $watcher; then
        seen=$(awk '/first-picture-ns/ {print $2}' "$work/watch.out")
        times+=($(( (seen - t0) / 1000000 )))
      fi
      sleep 1.5
      pkill -TERM -P $pid 2>/dev/null || true
      wait $pid 2>/dev/null || true
      rss+=($(( $(tail -1 "$work/rss.out") / 1024 )))
      sleep 0.5
    done
    printf '  %-28s %6s ms   peak RSS %5s MB   (runs seen %d of 5)\n' "$name" \
      "$(printf '%s\n' "${times[@]:-0}" | median)" "$(printf '%s\n' "${rss[@]}" | median)" "${#times[@]}"
  }
  if part 1; then
    echo "== picture window steps (8000x6000 PNG)"
    "$bench" steps "$png" 1280x720 1920x1080
  fi
  if part 2; then
    for picture in "$jpeg" "$png"; do
      echo "== open to first picture on screen: $(basename "$picture") (median of 5)"
      run "ours (zorvan-viewer)" "$viewer" "$picture"
      run "feh" feh --geometry 1653x1240 --scale-down "$picture"
      run "eog" eog --new-instance "$picture"
    done
  fi
  if part 5; then
    for picture in "$heic" "$avif" "$jxl" "$jpeg12"; do
      echo "== open to first picture on screen: $(basename "$picture") (median of 5)"
      local saved=$colour
      colour=$colour3
      run "ours (zorvan-viewer)" "$viewer" "$picture"
      installed eog && run "eog" eog --new-instance "$picture"
      installed qimgv && run "qimgv" qimgv "$picture"
      installed feh && run "feh" feh --geometry 1653x1240 --scale-down "$picture"
      installed eog || installed qimgv || installed feh || echo "  (no peer installed)"
      colour=$saved
    done
  fi
  part 3 || return 0
  # step NAME WAIT COMMAND...: opens the folder's first picture, waits WAIT seconds once it is on
  # screen, presses Right and times the next picture's arrival; 5 times, the median.
  step() {
    local name=$1 rest=$2; shift 2
    local times=() i t0 seen
    for i in 1 2 3 4 5; do
      "$bench" watch $colour 60 > "$work/watch.out" & local watcher=$!
      sleep 0.3
      "$@" "$folder/s1.jpg" >/dev/null 2>&1 & local pid=$!
      if wait $watcher; then
        sleep "$rest"
        "$bench" watch $colour2 60 > "$work/watch.out" & watcher=$!
        sleep 0.3
        # The key goes to the viewer's window (there is no window manager to give it focus).
        local w
        w=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | tail -1)
        [ -n "$w" ] && xdotool windowfocus --sync "$w" 2>/dev/null || true
        t0=$(date +%s%N)
        xdotool key Right
        if wait $watcher; then
          seen=$(awk '/first-picture-ns/ {print $2}' "$work/watch.out")
          times+=($(( (seen - t0) / 1000000 )))
        fi
      fi
      kill -TERM $pid 2>/dev/null || true
      wait $pid 2>/dev/null || true
      sleep 0.5
    done
    printf '  %-28s %6s ms   (runs seen %d of 5)\n' "$name" \
      "$(printf '%s\n' "${times[@]:-0}" | median)" "${#times[@]}"
  }
  echo "== step to the next 24-megapixel JPEG (median of 5)"
  step "ours (zorvan-viewer)" 2 "$viewer"
  step "ours, key 0.3 s after" 0 "$viewer"
  # (feh lists only the files it is given: the folder, starting at the first picture)
  step "feh" 2 feh --geometry 1653x1240 --scale-down "$folder" --start-at
  step "eog" 2 eog --new-instance
}
if [ "${ZV_BENCH_INNER:-}" = 1 ]; then inner; exit 0; fi
# The window part runs again inside its own X server and session bus (eog wants one; xvfb-run's
# shell drops exported functions).
ZV_BENCH_INNER=1 dbus-run-session -- xvfb-run -a -s "-screen 0 2560x1440x24 -noreset" bash "$0" "$build"

part 4 || exit 0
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
