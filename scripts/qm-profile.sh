#!/usr/bin/env bash
# Makes app/qm/qm-profile.tar.xz again: how often each branch of the engine ran while qm converted
# real drawings, by which Release builds lay out and inline their code (see CMakeLists.txt). Run it
# when much of the conversion's code has changed since; a function changed since is built as
# without a profile, so a stale profile costs speed, never correctness:
#   ./scripts/qm-profile.sh [-c CORPUS] [-j JOBS]
#
#   -c CORPUS  folder of real drawings holding dwg/ and dxf/ (default ../shared/corpus-dev beside
#              the project)
#   -j JOBS    conversions run at once (default: the machine's cores)
#
# It builds an instrumented qm with clang in build/profile and converts every drawing of the
# corpus to DXF 2018, binary DXF 2018, DWG 2018, DWG 2000 and Release 12 DXF, so that every common
# path of the readers, the audit and the writers is counted, then merges the counts. Functions
# that never ran are left out of the profile, so that they are built as without one instead of as
# cold code. It needs llvm-profdata (Debian package llvm).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
corpus="$root/../shared/corpus-dev"
jobs="$(nproc)"
while getopts "c:j:" option; do
  case "$option" in
    c) corpus="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    *) echo "usage: $0 [-c CORPUS] [-j JOBS]" >&2; exit 2 ;;
  esac
done
if [ ! -d "$corpus/dwg" ] || [ ! -d "$corpus/dxf" ]; then
  echo "$0: no corpus with dwg/ and dxf/ in $corpus" >&2
  exit 2
fi
corpus="$(cd "$corpus" && pwd)"
command -v llvm-profdata >/dev/null || { echo "$0: llvm-profdata is not installed" >&2; exit 2; }

build="$root/build/profile"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DKV_PROFILE_GENERATE=ON >/dev/null
cmake --build "$build" --target qm >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/raw" "$work/out"
export SOURCE_DATE_EPOCH=1767225600 TZ=UTC LC_ALL=C
one() {
  local input="$1" name
  name="$(basename "$input")"
  for target in "dxf acad2018" "dxf acad2018 /BinDXF" "dwg acad2018" "dwg acad2000" "dxf acad12"; do
    set -- $target
    # %p keeps each run's counts in a file of its own; a drawing qm rejects still counts.
    LLVM_PROFILE_FILE="$work/raw/$name-%p.profraw" timeout 900 "$build/app/qm" /InFile "$input" \
      /OutFile "$work/out/$name.$1" /OutVer "$2" ${3:-} >/dev/null 2>&1 || true
    rm -f "$work/out/$name.$1"
  done
}
export -f one
export build work
find "$corpus/dwg" "$corpus/dxf" -maxdepth 1 -type f \( -iname '*.dwg' -o -iname '*.dxf' \) -print0 |
  sort -z | xargs -0 -n 1 -P "$jobs" bash -c 'one "$1"' one

llvm-profdata merge -sparse -o "$work/qm.profdata" "$work"/raw/*.profraw
# The same counts make the same archive.
XZ_OPT=-9 tar -C "$work" --mtime=@0 --owner=0 --group=0 --numeric-owner -cJf \
  "$root/app/qm/qm-profile.tar.xz" qm.profdata
echo "app/qm/qm-profile.tar.xz: $(find "$work/raw" -name '*.profraw' | wc -l) runs," \
  "$(stat -c %s "$root/app/qm/qm-profile.tar.xz") bytes"
