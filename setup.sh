#!/usr/bin/env bash
# Installs every Debian package the project needs (as root, idempotent) and
# builds everything into build/.
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  build-essential pkg-config cmake clang libclang-rt-14-dev mold
  libsdl2-dev libvulkan-dev mesa-vulkan-drivers vulkan-validationlayers glslc
  libavcodec-dev libavutil-dev xvfb ninja-build
  zlib1g-dev libpng-dev libdeflate-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup.sh: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 8)
# A new build folder is made for Ninja; one configured before keeps the
# generator it has, since CMake refuses to switch it.
generator=()
[ -f build/CMakeCache.txt ] || generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
