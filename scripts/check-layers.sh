#!/usr/bin/env bash
# check-layers.sh: fails when an include crosses the engine's layers the wrong way.
# Engine layers in order: model convert decode pipeline source player. A file may include its own
# layer and those before it; audio/ and video/ may include engine/model only; Qt headers appear
# in engine/player only.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(model convert decode pipeline source player)
rank() { local i; for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && echo "$i" && return; done; echo 99; }
bad=0
for dir in "${layers[@]}"; do
  me=$(rank "$dir")
  while IFS= read -r line; do
    file=${line%%:*}
    inc=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")
    case $inc in
      engine/*)
        other=$(cut -d/ -f2 <<<"$inc")
        if [ "$(rank "$other")" -gt "$me" ]; then echo "$file includes $inc (a layer above)"; bad=1; fi ;;
      audio/* | video/* | ui/* | app/* | sysplayer/*)
        if [ "$dir" != player ]; then echo "$file includes $inc"; bad=1; fi ;;
    esac
  done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' "engine/$dir" || true)
done
while IFS= read -r line; do
  inc=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")
  case $inc in engine/model/*) ;; engine/* | ui/* | app/* | sysplayer/*) echo "${line%%:*} includes $inc"; bad=1 ;; esac
done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' audio video || true)
if grep -rln --include='*.h' --include='*.cpp' '#include <Q' engine | grep -v '^engine/player/'; then
  echo "Qt headers outside engine/player"; bad=1
fi
[ $bad -eq 0 ] && echo "layers ok"
exit $bad
