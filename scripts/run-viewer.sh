#!/usr/bin/env bash
# run-viewer.sh [media file]: installs what is missing, builds and starts the viewer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$root/build/app/zorvan-viewer" "$@"
