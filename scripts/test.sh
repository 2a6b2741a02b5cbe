#!/usr/bin/env bash
# Builds everything with the sanitizers on and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# ccache and mold only make a build faster; the build works without them. The font tests read
# DejaVu faces beyond the core package's (the math face, the obliques and condensed ones).
kv_need cmake ninja-build g++ clang libclang-rt-dev libssl-dev libpng-dev libjpeg-dev libtiff-dev libgtest-dev python3-ezdxf ccache mold \
  pkg-config libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev fonts-dejavu-core fonts-dejavu-extra \
  qt6-base-dev qt6-qpa-plugins xvfb xauth
# A folder configured with another compiler starts afresh: CMake would drop the options below
# while it resets its cache for the new compiler.
if [ -f build/test/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++$' build/test/CMakeCache.txt; then
  rm -rf build/test
fi
# clang builds the sanitized tree in two thirds of gcc's time (the test files in half).
# Line tables (-g1) rather than full debug information: sanitizer reports keep their files and
# lines, and the build is much lighter.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_TESTS=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1"
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j "$(nproc)"
