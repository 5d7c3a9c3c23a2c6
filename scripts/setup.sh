#!/usr/bin/env bash
# Installs everything the build, the tests and hostapp need (Debian, as root). Safe to repeat:
# when every package is already there it only checks and returns.
set -euo pipefail

packages=(
  build-essential clang libclang-rt-dev lld llvm clang-format clang-tools cmake ninja-build ccache
  pkg-config git jq
  nlohmann-json3-dev libicu-dev libplist-dev libplist++-dev
  libcairo2-dev libjpeg62-turbo-dev libpng-dev libgif-dev libwebp-dev libheif-dev libtiff-dev libexif-dev liblcms2-dev
  libpango1.0-dev libfontconfig-dev fonts-dejavu-core fonts-wqy-microhei
  libavformat-dev libavcodec-dev libavfilter-dev libswscale-dev libswresample-dev libavutil-dev
  libopencore-amrnb-dev libmp3lame-dev libffi-dev
  libcurl4-openssl-dev libcpp-httplib-dev libzip-dev zlib1g-dev libsqlite3-dev libssl-dev uuid-dev
  libspdlog-dev libcli11-dev
  nghttp2-server curl
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg lame time libvips-tools libjpeg-turbo-progs imagemagick
  libpocketsphinx-dev pocketsphinx-en-us pocketsphinx flite
)

# One query for all of them: the second run of the test command starts here too.
declare -A installed=()
while read -r name status; do
  [[ "$status" == "install ok installed" ]] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [[ -n "${installed[$p]:-}" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
