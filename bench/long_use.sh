#!/usr/bin/env bash
# long_use.sh [BUILD_DIR]: an evening of use in a few minutes, under Xvfb with SDL's dummy audio
# and a private session bus.
#   1. 200 files opened one after another in the same viewer (films, music, pictures, through
#      MPRIS OpenUri as the desktop's "open with" does, one every 0.6 s): the viewer's resident
#      memory, threads and open descriptors after every 20 files. The aim: flat after the first
#      minute (RSS within 10 MB of its value then), threads and descriptors back where they were.
#   2. 1,000 accurate seeks while playing a 2-hour film (640x360 H.264, a key frame every 10 s, AAC),
#      each after 100 ms of play: ours through zv_player_bench (request to the first picture
#      shown after the seek), mpv through its IPC socket (request to its playback-restart event,
#      when it plays again from the new place); median and p95 of each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)  # absolute: the files go out as file:// URIs
viewer=$build/app/zorvan-viewer
bench=$build/bench/zv_player_bench
for x in "$viewer" "$bench"; do
  [ -x "$x" ] || { echo "missing $x (cmake --build $build --target zorvan-viewer zv_player_bench)" >&2; exit 1; }
done
for tool in xvfb-run dbus-run-session playerctl mpv; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 1; }
done
media=$build/media
work=${ZV_BENCH_DIR:-$build/bench-media}
mkdir -p "$work"

if [ -z "${ZV_LONG_USE_INNER:-}" ]; then
  bash "$root/scripts/gen-test-media.sh" "$media" >/dev/null
  film=$work/film_2h_640x360.mp4
  if [ ! -s "$film" ]; then
    echo "making a 2-hour film (once) ..."
    ffmpeg -hide_banner -loglevel error -nostdin -y \
      -f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
      -t 7200 -c:v libx264 -preset ultrafast -g 250 -pix_fmt yuv420p -c:a aac -b:a 64k \
      "$film.tmp.mp4"
    mv "$film.tmp.mp4" "$film"
  fi
  export ZV_LONG_USE_INNER=1 SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" dbus-run-session -- bash "$0" "$build"
fi

# 1. 200 files in a row.
files=(av_h264_aac.mp4 music.mp3 picture.jpg av_short_1s.mp4 picture_anim.gif hevc.mp4
       music_cover_id3v23.mp3 picture_rgba.png seed_vp9_opus.webm picture.webp)
config=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$config"' EXIT
XDG_CONFIG_HOME=$config "$viewer" "$media/${files[0]}" >"$config/viewer.log" 2>&1 &
pid=$!
for _ in $(seq 100); do playerctl -p zorvanviewer status >/dev/null 2>&1 && break; sleep 0.1; done
stats() { printf '%5d  %6.1f  %7d  %3d  %3d\n' "$1" "$(echo "$(date +%s.%N) - $t0" | bc)" \
  "$(awk '/^VmRSS/ {print $2}' /proc/$pid/status)" "$(awk '/^Threads/ {print $2}' /proc/$pid/status)" \
  "$(ls /proc/$pid/fd | wc -l)"; }
echo "== 200 files opened in a row (ours)"
echo "files  second  RSS(kB)  threads  fds"
t0=$(date +%s.%N)
stats 0
for i in $(seq 1 200); do
  f=$media/${files[$(( i % ${#files[@]} ))]}
  playerctl -p zorvanviewer open "file://$f" >/dev/null 2>&1 || true
  sleep 0.6
  kill -0 $pid 2>/dev/null || { echo "the viewer ended at file $i"; exit 1; }
  [ $(( i % 20 )) -eq 0 ] && stats "$i"
done
kill -TERM $pid; wait $pid 2>/dev/null || true

# 2. 1,000 seeks on the 2-hour film.
film=$work/film_2h_640x360.mp4
echo "== 1,000 accurate seeks while playing a 2-hour film"
"$bench" --player=engine --seconds 3 --seeks 1000 --gap 100 "$film" 2>/dev/null |
  python3 -c 'import json,sys; d=json.loads(sys.stdin.readline()); print("  ours: %d seeks, to picture median %.1f ms, p95 %.1f ms (to completion median %.1f, p95 %.1f)" % (d["seeks"], d["seek_to_picture_ms_median"], d["seek_to_picture_ms_p95"], d["seek_completion_ms_median"], d["seek_completion_ms_p95"]))'
sock=$(mktemp -u /tmp/zv-mpv-XXXXXX)
mpv --no-config --really-quiet --ao=null --geometry=960x540 --hr-seek=yes --pause=no \
  --input-ipc-server="$sock" "$film" >/dev/null 2>&1 &
mpvpid=$!
python3 - "$sock" <<'PY'
import json, random, socket, sys, time
path = sys.argv[1]
for _ in range(100):
    try:
        s = socket.socket(socket.AF_UNIX); s.connect(path); break
    except OSError:
        time.sleep(0.1)
f = s.makefile("rwb", buffering=0)
def send(cmd):
    f.write((json.dumps({"command": cmd}) + "\n").encode())
def wait_event(name, deadline=10):
    end = time.monotonic() + deadline
    s.settimeout(deadline)
    while time.monotonic() < end:
        line = f.readline()
        if not line: return False
        if json.loads(line).get("event") == name: return True
    return False
wait_event("playback-restart", 30)
rnd = random.Random(20)
lat = []
for _ in range(1000):
    t = rnd.uniform(0.5, 7198)
    t0 = time.monotonic()
    send(["seek", t, "absolute+exact"])
    if not wait_event("playback-restart"): break
    lat.append((time.monotonic() - t0) * 1000)
    time.sleep(0.1)
send(["quit"])
lat.sort()
pct = lambda q: lat[min(len(lat) - 1, int(q * len(lat)))]
print("  mpv:  %d seeks, to playback-restart median %.1f ms, p95 %.1f ms" % (len(lat), pct(0.5), pct(0.95)))
PY
wait $mpvpid 2>/dev/null || true
rm -f "$sock"
