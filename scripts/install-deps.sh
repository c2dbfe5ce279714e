#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the test peers need.
# Skips what is already installed, so it is quick on a machine that has everything.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ ccache pkg-config lld
  # Qt 6
  qt6-base-dev libqt6opengl6-dev libgl-dev
  # outside libraries
  libpugixml-dev libssl-dev openssl
  # Boost.Beast's HTTP parser (header only) for the recorders' HTTP side in tools/nvrhttp
  libboost1.81-dev
  libxvidcore-dev libswscale-dev libavcodec-dev libavutil-dev libavformat-dev libswresample-dev
  libasound2-dev libsqlite3-dev libcurl4-openssl-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libyuv-dev
  # archives that lie about their sizes, written by the restore tests
  zlib1g-dev
  # real peers in tests
  libgstrtspserver-1.0-dev libgstreamer1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-tools ffmpeg
  python3-pyftpdlib
  # configuration backups
  7zip
  # real windows and screenshots
  xvfb xauth imagemagick fonts-dejavu-core
  # the Chinese language name and texts (繁體中文) in the menus
  fonts-noto-cjk
  # a window manager (title bars), typing into a real window and reading its properties, for
  # screenshots and the tests under a window manager
  xdotool matchbox-window-manager x11-utils
  # OpenGL under Xvfb (Mesa's llvmpipe) for the renderer's OpenGL tests
  libgl1-mesa-dri libglx-mesa0
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
