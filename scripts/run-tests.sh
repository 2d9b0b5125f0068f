#!/usr/bin/env bash
# run-tests.sh [ctest options...]: installs what is missing, builds and runs the whole test suite
# inside a private D-Bus session and a virtual X server, with SDL's dummy audio driver.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export QT_QPA_PLATFORM=xcb
# -noreset: Xvfb otherwise resets itself whenever its last client leaves, and closes the
# connection of a test process that starts during the reset (seen as "could not connect").
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  ctest --test-dir "$root/build" --output-on-failure -j2 "$@"
