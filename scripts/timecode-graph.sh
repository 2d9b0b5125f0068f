# timecode_graph W H RATE DURATION [SHIFT]: the filter graph (one unnamed output) of a timed film,
# whose picture carries its own presentation time (tests/support/FrameCode.h reads it): a blue
# body under a strip of 26 cells across the top eighth, white and black references, then the
# time in milliseconds in 24 Gray-coded cells (white is 1). The strip is drawn on a 26x1 picture
# (geq reads the frame's time T; SHIFT seconds are added, so a film made in pieces carries one
# timeline) and scaled up. Sourced by scripts/gen-test-media.sh and bench/long_use.sh.
timecode_graph() {
  local w=$1 h=$2 rate=$3 dur=$4 shift=${5:-0}
  local sh=$((h / 8))
  local bits="st(0,max(0,round((T+$shift)*1000)));st(1,25-X);if(eq(X,0),255,if(eq(X,1),0,255*abs(mod(floor(ld(0)/pow(2,ld(1))),2)-mod(floor(ld(0)/pow(2,ld(1)+1)),2))))"
  echo "color=c=0x2850C8:size=${w}x$((h - sh)):rate=$rate:duration=$dur,format=gbrp[body];color=c=black:size=26x1:rate=$rate:duration=$dur,format=gray,geq=lum='$bits',scale=$w:$sh:flags=neighbor,setsar=1,format=gbrp[strip];[strip][body]vstack"
}
