# bench/lib.sh: what the pacing scripts share, sourced after they set root, build, seconds and
# work: the tools they need, the coded clips' squares, one Xvfb screen, and measuring a player
# with bench/present_observer and its CPU use.

# zv_need_tools TOOL...: installs those missing (apt).
zv_need_tools() {
  local tool sudo
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
      $sudo apt-get install -y -q --no-install-recommends "$tool" >/dev/null
    fi
  done
}

# zv_need_binaries: sets observer and viewer, and stops when either is not built.
zv_need_binaries() {
  observer=$build/bench/present_observer
  viewer=$build/app/zorvan-viewer
  local f
  for f in "$observer" "$viewer"; do
    [ -x "$f" ] || { echo "missing $f (build first; present_observer needs libxdamage-dev)" >&2; exit 1; }
  done
}

# zv_code_boxes SQUARE Y: the drawbox filters that write the frame number in eight black and
# white squares of SQUARE pixels from the left edge at row Y (what present_observer reads).
zv_code_boxes() {
  local sq=$1 y=$2 k
  local boxes="drawbox=x=0:y=$y:w=$((8 * sq)):h=$sq:color=black:t=fill"
  for k in 0 1 2 3 4 5 6 7; do
    boxes="$boxes,drawbox=x=$((k * sq)):y=$y:w=$sq:h=$sq:color=white:t=fill:enable='mod(floor(n/$((1 << k))),2)'"
  done
  echo "$boxes"
}

# A runtime directory of its own (mpv's GPU output wants one); what is started below ends with
# the script.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
pids=()
zv_cleanup() { local p; for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap zv_cleanup EXIT

# zv_start_xvfb SIZE: an Xvfb screen of SIZE (WIDTHxHEIGHT) on the first free display from :97;
# sets DISPLAY and xvfb (its pid).
zv_start_xvfb() {
  local display=97
  while [ -e /tmp/.X11-unix/X$display ] || [ -e /tmp/.X$display-lock ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 "${1}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  local _
  for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done
  export DISPLAY=:$display
}

# zv_ticks PID: the CPU time PID used so far (user + system), in clock ticks.
zv_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

# zv_measure LABEL STATE REFRESH CMD...: starts the player on the screen (size), fits its windows
# to the screen at 0,0, brings it to STATE and prints present_observer's JSON over `seconds`
# with the player's CPU use (per cent of one core) added. STATE: "hidden" (a still pointer: the
# controls fade after 5 s of playing), "shown" (the pointer moves every 0.4 s) or "hover" (the
# pointer sweeps along the time slider, a new place every 0.2 s). REFRESH: the observer's
# notional refresh rate. The squares are read in the middle row of the screen.
zv_measure() {
  local label=$1 state=$2 refresh=$3; shift 3
  "$@" >/dev/null 2>&1 &
  local pid=$! jiggler=""
  # Ours fits itself to the movie once it is ready, so the place and size are set after that.
  sleep 1.5
  local win
  for win in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    xdotool windowmove "$win" 0 0 windowsize "$win" "${size%x*}" "${size#*x}" 2>/dev/null || true
  done
  xdotool mousemove 640 360
  if [ "$state" = shown ]; then
    ( while :; do xdotool mousemove 640 360; sleep 0.2; xdotool mousemove 650 362; sleep 0.2; done ) &
    jiggler=$!
    sleep 2
  elif [ "$state" = hover ]; then
    # Along the slider's row (ours lies 64 px above the window's bottom; mpv's bar about there
    # too), 27 px a step: 40 places across, so each step is a time not seen before in one sweep.
    local row=$((${size#*x} - 64))
    ( while :; do for x in $(seq 40 27 1240); do xdotool mousemove "$x" "$row"; sleep 0.2; done; done ) &
    jiggler=$!
    sleep 2
  else
    sleep 8  # playing 5 s with a still pointer: our controls fade; mpv's controller too
  fi
  local hz t0 t1 json cpu
  hz=$(getconf CLK_TCK)
  t0=$(zv_ticks "$pid")
  json=$("$observer" --seconds "$seconds" --refresh "$refresh" --row $((${size#*x} / 2)) \
    --label "$label" || true)
  t1=$(zv_ticks "$pid")
  [ -n "$jiggler" ] && { kill "$jiggler" 2>/dev/null || true; wait "$jiggler" 2>/dev/null || true; }
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  cpu=$(awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$seconds" 'BEGIN{printf "%.1f", (b - a) * 100 / hz / s}')
  echo "${json%\}}, \"cpu_percent\": $cpu}"
}
