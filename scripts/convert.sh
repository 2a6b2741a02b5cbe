#!/usr/bin/env bash
# Converts drawings with the converter program qm, building it first when needed:
#   ./scripts/convert.sh /InFile in.dwg /OutFile out.dxf [/OutVer acad2018] [/BinDXF]
# Paths are taken from the caller's folder; the exit status is qm's.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"
log="$root/build/qm-build.log"
mkdir -p "$root/build"
if ! {
  . "$root/scripts/deps.sh"
  kv_need cmake ninja-build g++ clang libssl-dev libpng-dev libjpeg-dev libtiff-dev pkg-config \
    libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev
  # The compiler the test build checks the engine with.
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF \
      -DCMAKE_CXX_COMPILER=clang++
  fi
  cmake --build "$build" --target qm
} >"$log" 2>&1; then
  cat "$log" >&2
  echo "qm: the converter program could not be built (see above)" >&2
  exit 1
fi
exec "$build/app/qm" "$@"
