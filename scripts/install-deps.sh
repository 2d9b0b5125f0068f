#!/usr/bin/env bash
# Installs what building, testing and running need on Debian 12. Safe to run again.
set -euo pipefail
packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format
  # tests and benchmarks (libxdamage-dev: the bench that watches what the X server shows)
  libgtest-dev libgmock-dev libbenchmark-dev libxdamage-dev
  # media engine: demuxing, decoding, conversion; the ffmpeg tool makes the test media
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  # audio output and rate without pitch
  libsdl2-dev libsoundtouch-dev
  # desktop platform: windows, GL view, D-Bus (MPRIS, screensaver)
  qt6-base-dev libqt6opengl6-dev libgl-dev libegl-dev
  # headless GL and D-Bus for the tests
  xvfb xauth libgl1-mesa-dri libglx-mesa0 libegl-mesa0 dbus playerctl fonts-dejavu-core
  # fuzzing (scripts/fuzz.sh): clang with libFuzzer and the sanitizer runtimes; GNU time for
  # the campaign's peak memory
  clang-14 libfuzzer-14-dev libclang-rt-14-dev time
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
