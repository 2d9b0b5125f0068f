#!/usr/bin/env bash
# check-layers.sh: fails when an include runs back up a floor. The floors, bottom up:
#   platform/
#   engine/: model convert decode pipeline source (a layer sees its own and those before it)
#   audio/ video/ (each sees engine/model of the engine, not the other)
#   player/ (composes the engine with audio/ and video/)
#   sysplayer/ ui/ (each sees player/ and below, not the other)
#   app/
# Qt headers stay out of platform's headless layers, the engine and audio/.
set -euo pipefail
cd "$(dirname "$0")/.."
engine_layers=(model convert decode pipeline source)
engine_rank() {
  local i
  for i in "${!engine_layers[@]}"; do [ "${engine_layers[$i]}" = "$1" ] && echo "$i" && return; done
  echo 99
}
floor() {
  case $1 in
    platform) echo 0 ;; engine) echo 1 ;; audio | video) echo 2 ;; player) echo 3 ;;
    sysplayer | ui) echo 4 ;; app) echo 5 ;; *) echo -1 ;;
  esac
}
bad=0
for dir in platform engine audio video player sysplayer ui app; do
  mine=$(floor "$dir")
  while IFS= read -r line; do
    file=${line%%:*}
    inc=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")
    top=${inc%%/*}
    theirs=$(floor "$top")
    [ "$theirs" -lt 0 ] && continue
    if [ "$theirs" -gt "$mine" ] || { [ "$theirs" -eq "$mine" ] && [ "$top" != "$dir" ]; }; then
      echo "$file includes $inc (a floor above, or beside)"; bad=1; continue
    fi
    if [ "$top" = engine ]; then
      layer=$(cut -d/ -f2 <<<"$inc")
      if [ "$dir" = engine ]; then
        own=$(cut -d/ -f2 <<<"$file")
        if [ "$(engine_rank "$layer")" -gt "$(engine_rank "$own")" ]; then
          echo "$file includes $inc (a layer above)"; bad=1
        fi
      elif { [ "$dir" = audio ] || [ "$dir" = video ]; } && [ "$layer" != model ]; then
        echo "$file includes $inc (audio/ and video/ see engine/model only)"; bad=1
      fi
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' "$dir" || true)
done
if grep -rln --include='*.h' --include='*.cpp' '#include <Q' engine audio; then
  echo "Qt headers in the engine or audio/"; bad=1
fi
[ $bad -eq 0 ] && echo "layers ok"
exit $bad
