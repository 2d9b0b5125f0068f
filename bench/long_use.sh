#!/usr/bin/env bash
# long_use.sh [BUILD_DIR]: an evening of use in a few minutes, under Xvfb with SDL's dummy audio
# and a private session bus.
#   1. 200 files opened one after another in the same viewer (films, music, pictures, through
#      MPRIS OpenUri as the desktop's "open with" does, one every 0.6 s): the viewer's resident
#      memory, threads and open descriptors after every 20 files. The aim: flat after the first
#      minute (RSS within 10 MB of its value then), threads and descriptors back where they were.
#   2. 1,000 accurate seeks while playing a 2-hour timed film (640x360 H.264 with B-frames, a key
#      frame every 10 s, AAC; every picture carries its own time), each after 100 ms of play, at
#      the same pseudo-random places for both players: our viewer over MPRIS SetPosition, mpv
#      (--hr-seek=yes) over its IPC socket with "seek T absolute+exact". bench/seek_observer
#      watches the X screen and reads each picture's time: request to the first right picture
#      (within a frame + 40 ms of the target), median and p95, and the seeks that showed a wrong
#      picture first (a stale one, a key frame before the target), were never right, or went
#      astray after the right one. Beside them, as before: mpv's request to playback-restart, and
#      ours inside the engine through zv_player_bench (request to the first picture its view
#      shows after the seek). The players take turns of 100 seeks. ZV_LONG_USE_SEEKS=N makes
#      fewer or more seeks; ZV_LONG_USE_ONLY_SEEKS=1 leaves out the 200 files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)  # absolute: the files go out as file:// URIs
viewer=$build/app/zorvan-viewer
bench=$build/bench/zv_player_bench
observer=$build/bench/seek_observer
for x in "$viewer" "$bench" "$observer"; do
  [ -x "$x" ] || { echo "missing $x (cmake --build $build --target zorvan-viewer zv_player_bench seek_observer)" >&2; exit 1; }
done
for tool in xvfb-run dbus-run-session playerctl mpv; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 1; }
done
media=$build/media
work=${ZV_BENCH_DIR:-$build/bench-media}
mkdir -p "$work"

# make_timed_film OUT: the 2-hour film, timed (its pictures carry their presentation time, see
# scripts/timecode-graph.sh): 640x360 25 fps H.264 with B-frames and a key frame every 10 s (no
# scene cuts), AAC stereo. Made in four half-hour pieces side by side, each carrying its own
# stretch of the timeline, joined without re-encoding.
make_timed_film() {
  local out=$1 parts=$1.parts piece=1800 k pids=()
  source "$root/scripts/timecode-graph.sh"
  ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
  rm -rf "$parts"; mkdir -p "$parts"
  for k in 0 1 2 3; do
    ff -filter_complex "$(timecode_graph 640 360 25 $piece $((k * piece))),format=yuv420p[v]" \
      -map '[v]' -c:v libx264 -preset ultrafast -bf 3 -g 250 -x264-params scenecut=0 \
      "$parts/v$k.mp4" &
    pids+=($!)
    echo "file 'v$k.mp4'" >>"$parts/list"
  done
  ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$((4 * piece))" -c:a aac -ac 2 \
    -b:a 64k "$parts/a.m4a" &
  pids+=($!)
  for k in "${pids[@]}"; do wait "$k"; done
  ff -f concat -safe 0 -i "$parts/list" -i "$parts/a.m4a" -map 0:v -map 1:a -c copy \
    -movflags +faststart "$out.tmp.mp4"
  mv "$out.tmp.mp4" "$out"
  rm -rf "$parts"
}

if [ -z "${ZV_LONG_USE_INNER:-}" ]; then
  bash "$root/scripts/gen-test-media.sh" "$media" >/dev/null
  film=$work/tc_film_2h_640x360.mp4
  if [ ! -s "$film" ]; then
    echo "making a 2-hour timed film (once) ..."
    make_timed_film "$film"
  fi
  export ZV_LONG_USE_INNER=1 SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" dbus-run-session -- bash "$0" "$build"
fi

config=$(mktemp -d)
pid=
mpvpid=
trap 'kill $pid $mpvpid 2>/dev/null || true; rm -rf "$config"' EXIT

# 1. 200 files in a row.
if [ -z "${ZV_LONG_USE_ONLY_SEEKS:-}" ]; then
files=(av_h264_aac.mp4 music.mp3 picture.jpg av_short_1s.mp4 picture_anim.gif hevc.mp4
       music_cover_id3v23.mp3 picture_rgba.png seed_vp9_opus.webm picture.webp)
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
fi

# 2. 1,000 seeks on the 2-hour film.
film=$work/tc_film_2h_640x360.mp4
seeks=${ZV_LONG_USE_SEEKS:-1000}
block=100
echo "== $seeks accurate seeks while playing a 2-hour film, each after 100 ms of play"
# Seen on the screen, the same way for both players: request to the first right picture. The
# players take turns, 100 seeks each, so that both meet the same load on a shared machine; the
# observer's --skip makes the turns' targets those of one run.
observe() { "$observer" "$@" --seeks "$n" --skip "$first" --gap 100 --duration 7200 --frame-ms 40 2>/dev/null || true; }
for ((first = 0; first < seeks; first += block)); do
  n=$(( seeks - first < block ? seeks - first : block ))
  mkdir -p "$config/seeks$first"
  XDG_CONFIG_HOME=$config/seeks$first "$viewer" --geometry 960x540 "$film" >"$config/seeks$first/viewer.log" 2>&1 &
  pid=$!
  observe --mpris zorvanviewer --label ours >>"$config/ours.json"
  kill -TERM $pid; wait $pid 2>/dev/null || true
  sock=$config/mpv.sock
  mpv --no-config --really-quiet --ao=null --geometry=960x540 --osd-level=0 --hr-seek=yes \
    --pause=no --input-ipc-server="$sock" "$film" >/dev/null 2>&1 &
  mpvpid=$!
  observe --mpv "$sock" --label mpv >>"$config/mpv.json"
  kill -TERM $mpvpid; wait $mpvpid 2>/dev/null || true
  mpvpid=
done
python3 - "$config/ours.json" "$config/mpv.json" <<'PY'
import json, sys
def merged(path):
    runs = [json.loads(l) for l in open(path) if l.strip()]
    if not runs: return None
    d = {k: sum(r[k] for r in runs) for k in ("seeks", "right", "wrong_first", "old_place_played_on",
                                              "never_right", "never_right_old_up", "astray_after_right")}
    d["worst_wrong_ms"] = max((r["worst_wrong_ms"] for r in runs), key=abs)
    d["picture"] = runs[0]["picture"]
    for k in ("to_right_picture_samples_ms", "to_playback_restart_samples_ms"):
        d[k] = sorted(v for r in runs for v in r.get(k, []))
    return d
def pct(v, p): return v[int(p * (len(v) - 1) + 0.5)] if v else 0.0
got = [merged(p) for p in sys.argv[1:]]
print("  on the screen, request to the first right picture (its own time within a frame + 40 ms of the target):")
for name, d in zip(("ours", "mpv"), got):
    if not d:
        print("    %-4s  no figures (the observer found no timed film playing, or no player)" % name)
        continue
    v = d["to_right_picture_samples_ms"]
    wrong = "%d (the worst %+.3f s off its target)" % (d["wrong_first"], d["worst_wrong_ms"] / 1000) if d["wrong_first"] else "0"
    print("    %-4s  %d seeks, %d right: median %.1f ms, p95 %.1f ms; a wrong picture first: %s; never right "
          "within 10 s: %d (the old picture still up: %d); astray after the right one: %d; the old place "
          "played on first: %d (picture %s)"
          % (name, d["seeks"], d["right"], pct(v, 0.5), pct(v, 0.95), wrong, d["never_right"],
             d["never_right_old_up"], d["astray_after_right"], d["old_place_played_on"], d["picture"]))
if all(got) and got[0]["right"] and got[1]["right"]:
    a, b = got[0]["to_right_picture_samples_ms"], got[1]["to_right_picture_samples_ms"]
    print("    ours / mpv: median %.2f, p95 %.2f" % (pct(a, 0.5) / pct(b, 0.5), pct(a, 0.95) / pct(b, 0.95)))
if got[1] and got[1]["to_playback_restart_samples_ms"]:
    r = got[1]["to_playback_restart_samples_ms"]
    print("  mpv, request to its playback-restart event: %d seeks, median %.1f ms, p95 %.1f ms" % (len(r), pct(r, 0.5), pct(r, 0.95)))
PY
# Inside our engine, as before: request to the first picture its view shows after the seek.
"$bench" --player=engine --seconds 3 --seeks "$seeks" --gap 100 "$film" 2>/dev/null |
  python3 -c 'import json,sys; d=json.loads(sys.stdin.readline()); print("  ours, inside the engine (zv_player_bench): %d seeks, to picture median %.1f ms, p95 %.1f ms (to completion median %.1f, p95 %.1f)" % (d["seeks"], d["seek_to_picture_ms_median"], d["seek_to_picture_ms_p95"], d["seek_completion_ms_median"], d["seek_completion_ms_p95"]))'
