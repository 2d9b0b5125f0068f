#!/usr/bin/env bash
# soak.sh MINUTES [BUILD_DIR]: a long run of the viewer under stress. zorvan-viewer plays a short
# clip that it restarts at every end, under Xvfb with SDL's dummy audio driver and a private
# session bus, while a driver acts every 2 seconds in turn: seek to a random position, pause,
# play, change the rate (MPRIS), change the volume (the Up and Down keys or the wheel, through
# xdotool), and replace the file on disk with the other of two clips (written beside it, then
# renamed over it, as a download or an editor does; the viewer opens the file again at each end).
# Prints the viewer's resident memory every minute, and its thread and open-descriptor counts at
# the start (after 10 s) and at the end. The aim: RSS flat after the first minute (under 1 MB of
# growth per 10 minutes), threads and descriptors back to their start.
# The viewer is whatever app/ builds as zorvan-viewer; remote control goes through its MPRIS
# service (playerctl), the volume through its window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:?usage: soak.sh MINUTES [BUILD_DIR]}
build=${2:-$root/build}
viewer=$build/app/zorvan-viewer
[ -x "$viewer" ] || { echo "missing $viewer (build the zorvan-viewer target first)" >&2; exit 1; }
for tool in xvfb-run dbus-run-session playerctl xdotool; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

if [ -z "${ZV_SOAK_INNER:-}" ]; then
  export ZV_SOAK_INNER=1 SDL_AUDIODRIVER=dummy
  exec xvfb-run -a -s "-screen 0 1280x720x24" dbus-run-session -- bash "$0" "$minutes" "$build"
fi

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
media=$build/media
bash "$root/scripts/gen-test-media.sh" "$media" >/dev/null
cp "$media/av_h264_aac.mp4" "$work/clip.mp4"
alt=("$media/av_short_1s.mp4" "$media/av_h264_aac.mp4")

"$viewer" "$work/clip.mp4" >"$work/viewer.log" 2>&1 &
pid=$!
rss_kb() { awk '/^VmRSS/ {print $2}' /proc/$pid/status; }
threads() { awk '/^Threads/ {print $2}' /proc/$pid/status; }
fds() { ls /proc/$pid/fd | wc -l; }
alive() { kill -0 "$pid" 2>/dev/null; }

sleep 10
alive || { echo "viewer exited at start:"; cat "$work/viewer.log"; exit 1; }
player=$(playerctl -l 2>/dev/null | head -1 || true)
ctl() { [ -n "$player" ] && timeout 5 playerctl --player="$player" "$@" >/dev/null 2>&1 || true; }
window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1 || true)
[ -n "$window" ] && xdotool windowfocus --sync "$window" 2>/dev/null || true
volume() {  # one volume step: a key or a wheel notch over the window, up or down
  [ -n "$window" ] || return 0
  eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" || return 0
  case $(( RANDOM % 4 )) in
    0) xdotool key Up ;;
    1) xdotool key Down ;;
    2) xdotool mousemove $(( X + WIDTH / 2 )) $(( Y + HEIGHT / 2 )) click 4 ;;
    3) xdotool mousemove $(( X + WIDTH / 2 )) $(( Y + HEIGHT / 2 )) click 5 ;;
  esac >/dev/null 2>&1 || true
}
start_threads=$(threads); start_fds=$(fds)
echo "soak: $minutes min, viewer pid $pid, MPRIS player '${player:-none}'"
echo "start: rss_mb=$(( $(rss_kb) / 1024 )) threads=$start_threads fds=$start_fds"

end=$(( $(date +%s) + minutes * 60 ))
next_sample=$(( $(date +%s) + 60 ))
minute=0 step=0 first_rss=""
while [ "$(date +%s)" -lt "$end" ]; do
  alive || { echo "viewer died at minute $minute:"; tail -20 "$work/viewer.log"; exit 1; }
  case $(( step % 6 )) in
    0) ctl position "$(( RANDOM % 3 )).$(( RANDOM % 10 ))" ;;
    1) ctl pause ;;
    2) ctl play ;;
    3) rate=$(echo 0.5 1.0 1.5 2.0 | cut -d' ' -f$(( RANDOM % 4 + 1 )))
       [ -n "$player" ] && timeout 5 dbus-send --session --dest="org.mpris.MediaPlayer2.$player" \
         /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Set \
         string:org.mpris.MediaPlayer2.Player string:Rate "variant:double:$rate" >/dev/null 2>&1 || true ;;
    4) volume ;;
    5) cp "${alt[$(( step / 6 % 2 ))]}" "$work/.clip.tmp" && mv "$work/.clip.tmp" "$work/clip.mp4" ;;
  esac
  step=$(( step + 1 ))
  if [ "$(date +%s)" -ge "$next_sample" ]; then
    minute=$(( minute + 1 )); next_sample=$(( next_sample + 60 ))
    rss=$(( $(rss_kb) / 1024 ))
    [ -n "$first_rss" ] || first_rss=$rss
    echo "minute $minute: rss_mb=$rss threads=$(threads) fds=$(fds)"
  fi
  sleep 2
done
ctl play
sleep 3
end_rss=$(( $(rss_kb) / 1024 ))
echo "end: rss_mb=$end_rss threads=$(threads) (start $start_threads) fds=$(fds) (start $start_fds)" \
  "actions=$step growth_after_minute1_mb=$(( end_rss - ${first_rss:-$end_rss} ))"
