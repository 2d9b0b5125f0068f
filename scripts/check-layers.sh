#!/usr/bin/env bash
# check-layers.sh: fails when an include runs back up a floor. The floors, bottom up:
#   platform/
#   engine/: model convert decode pipeline source (a layer sees its own and those before it)
#   audio/ video/ (each sees engine/model of the engine, not the other)
#   player/ (composes the engine with audio/ and video/)
#   sysplayer/ ui/ (each sees player/ and below, not the other)
#   app/
# Qt headers stay out of platform's headless layers, the engine and audio/.
# Inside a floor, a shell's rooms never include their shell (each takes what it needs as a
# parameter): OrvPlayerLayer's (the session, the commands, the desktop bridge; the bridge below
# the other two, the session below the commands), MetalPlayView's, AppDelegate's (the file list
# and stepping; the panels and drops, which also never reach AppDelegate::shared()).
# No cast reaches down a floor to a player or view type (MetalPlayView, OrvMEPlayer,
# OrvAVPlayer) outside its own files, and ui/ and app/ never include the video view.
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
# room FILE... -- FORBIDDEN...: none of the files includes any of the forbidden headers.
room() {
  local files=() file inc
  while [ "$1" != -- ]; do files+=("$1"); shift; done
  shift
  for file in "${files[@]}"; do
    [ -f "$file" ] || { echo "$file: a room the check names is not there"; bad=1; continue; }
    for inc in "$@"; do
      if grep -q "^#include \"$inc\"" "$file"; then
        echo "$file includes $inc (a room includes its shell, or a room above it)"; bad=1
      fi
    done
  done
}
room player/PlayerDesktopBridge.{h,cpp} -- player/OrvPlayerLayer.h player/PlayerSession.h \
  player/PlayerLayerCommands.h
room player/PlayerSession.{h,cpp} -- player/OrvPlayerLayer.h player/PlayerLayerCommands.h
room player/PlayerLayerCommands.{h,cpp} -- player/OrvPlayerLayer.h
room video/{FramePacer,PictureDrawer,DirectPresenter,DirectSurface,WidgetOverlay,SubtitleOverlay}.{h,cpp} \
  video/{SubtitleTiming,SphereDrag,OverlayTexture,OverlayBlender}.{h,cpp} video/PresentCounts.h \
  -- video/MetalPlayView.h
room app/FileStepping.{h,cpp} app/OpenPanelsAndDrops.{h,cpp} -- app/AppDelegate.h
if grep -n 'AppDelegate::shared()' app/FileStepping.* app/OpenPanelsAndDrops.*; then
  echo "a room of AppDelegate reaches it through shared()"; bad=1
fi
while IFS= read -r line; do
  file=${line%%:*}
  type=$(sed -E 's/.*cast<(MetalPlayView|OrvMEPlayer|OrvAVPlayer)\b.*/\1/' <<<"${line#*:}")
  case $file in */"$type".h | */"$type".cpp) continue ;; esac
  echo "$line (a cast down a floor)"; bad=1
done < <(grep -rnE --include='*.h' --include='*.cpp' 'cast<(MetalPlayView|OrvMEPlayer|OrvAVPlayer)\b' \
  app ui player sysplayer video || true)
if grep -rn --include='*.h' --include='*.cpp' '^#include "video/MetalPlayView.h"' ui app; then
  echo "ui/ or app/ include the video view: they go through the player layer"; bad=1
fi
if grep -rln --include='*.h' --include='*.cpp' '#include <Q' engine audio; then
  echo "Qt headers in the engine or audio/"; bad=1
fi
[ $bad -eq 0 ] && echo "layers ok"
exit $bad
