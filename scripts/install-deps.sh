#!/usr/bin/env bash
# Installs what building, testing and running need on Debian 12. Safe to run again.
set -euo pipefail
packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format
  # tests and benchmarks (libxdamage-dev: the bench that watches what the X server shows;
  # python3: the box writer that makes the 360° test film)
  libgtest-dev libgmock-dev libbenchmark-dev libxdamage-dev python3
  # media engine: demuxing, decoding, conversion; the ffmpeg tool makes the test media
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  # audio output and rate without pitch
  libsdl2-dev libsoundtouch-dev
  # subtitles: libass draws ASS/SSA and the text formats (fonts through fontconfig)
  libass-dev
  # desktop platform: windows, GL view, D-Bus (MPRIS, screensaver)
  qt6-base-dev libqt6opengl6-dev libgl-dev libegl-dev
  # the player interface's SVG icons
  qt6-svg-dev
  # the application: translation tables built at build time (CMake's Qt6LinguistTools and
  # lrelease), and image readers for JPEG's neighbours (TIFF, WebP, ...) in the picture window
  qt6-tools-dev qt6-l10n-tools qt6-image-formats-plugins
  # the picture window's own decoders: HEIF/AVIF (libheif with its HEVC and AV1 decoders),
  # JPEG XL, camera RAW previews; and the encoders that make their test pictures (heif-enc,
  # avifenc, cjxl), exiftool to write the test pictures' orientation and colour profile
  libheif-dev libjxl-dev libraw-dev libheif-examples libavif-bin libjxl-tools libimage-exiftool-perl
  # Qt's own translation tables: the standard dialogs and buttons in the user's language;
  # ICU's locale data: languages' names in the user's language
  qt6-translations-l10n libicu-dev
  # the second player: GStreamer's playbin with its app/video libraries, the demuxers and
  # converters (base, good) and FFmpeg's decoders for it (libav: without it no H.264/AAC)
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-libav
  # headless GL and D-Bus for the tests
  xvfb xauth libgl1-mesa-dri libglx-mesa0 libegl-mesa0 dbus playerctl fonts-dejavu-core
  # the viewer driven from outside in the interface's client check (libxcb1-dev: the client
  # tests send the window manager's close request themselves); xclip reads its clipboard
  xdotool libxcb1-dev xclip
  # chattr makes a folder the superuser cannot write to (the trash test of a read-only folder,
  # run as root in CI)
  e2fsprogs
  # a window manager for the client checks that need one (full screen), and xprop to see it up
  openbox x11-utils
  # Wayland: Qt's platform for it, and weston, whose headless compositor (CPU renderer, its
  # screen read back by weston-screenshooter) the client tests run the viewer on
  qt6-wayland weston
  # fuzzing (scripts/fuzz.sh): clang with libFuzzer and the sanitizer runtimes; GNU time for
  # the campaign's peak memory
  clang-14 libfuzzer-14-dev libclang-rt-14-dev time
  # the peers the benchmarks measure beside (bench/perf_vs_peers.sh, bench/picture_vs_peers.sh;
  # eog reads HEIF and AVIF through these pixbuf loaders)
  mpv eog feh heif-gdk-pixbuf libavif-gdk-pixbuf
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
