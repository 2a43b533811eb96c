#!/usr/bin/env bash
# Installs what Tolvex needs to build and test (Debian 12, as root), then
# configures and builds into ./build. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config libglib2.0-dev zlib1g-dev gettext
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  dosfstools mtools ntfs-3g ntfs-3g-dev fdisk xxd gpgv gnupg librsvg2-bin
  imagemagick libjpeg-turbo-progs zip arj lhasa ffmpeg python3-xlwt msitools
  libgtk-3-dev adwaita-icon-theme xvfb xauth dbus at-spi2-core python3-dogtail
  libbz2-dev liblzma-dev libzstd-dev bzip2 xz-utils zstd qpdf img2pdf sqlite3
  p7zip-full libheif-examples libjpeg62-turbo-dev osslsigncode openssl)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Line tables and function names are enough for a crash's stack; full debug
# information and -O2 would nearly double the build on a two-core machine.
# Speed is measured in the separate Release build of the benchmarks.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
cmake --build build -j"$(nproc)"
