#!/usr/bin/env bash
# Converts every drawing of the development corpus and the benchmarks' large drawings to DXF 2018
# and to DWG 2018 with the clock and the random sources fixed (SOURCE_DATE_EPOCH), and writes the
# size and SHA-256 of each output, so that two builds compare by a diff of their tables: a change
# that is meant to move code and names only must leave every line as it was.
#
#   scripts/identical-outputs.sh [-j JOBS] [-c CORPUS] [-k] BUILD OUT.tsv
#
#   -j JOBS    conversions run at once (default 8); each is one qm process
#   -c CORPUS  folder of real drawings holding dwg/ and dxf/ (default ../shared/corpus-dev beside
#              the project); without it only the benchmarks' drawings are converted
#   -k         keep the outputs in OUT.work/out/ (by default only the logs are kept)
#   BUILD      the build folder: its app/qm converts, its app/kv_bench_drawing writes the
#              benchmarks' drawings
#   OUT.tsv    the table written; OUT.work/ beside it holds the benchmarks' drawings, each
#              conversion's log (qm's output and errors) and, with -k, the outputs
#
# The table has a header line, then one line per input and target, sorted: input (dwg/NAME,
# dxf/NAME, or bench/NAME for a benchmark drawing), target (dxf2018 or dwg2018), bytes, sha256
# and status (qm's exit status, 124 when it ran past 15 minutes); bytes and sha256 are "-" when
# qm wrote no file. The benchmark drawings are bench/conversion.dxf and bench/large-dxf.dxf as
# the benchmarks make them from their Release 12 text, and bench/conversion-2018.dwg, the DWG 2018
# file of the first that the conversion benchmarks read. The script's exit status is 0 when the
# table is written, even if some conversions failed (their status says so), and 2 for a wrong
# command line or build.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
jobs=8
corpus="$root/../shared/corpus-dev"
keep=0

usage() {
  sed -n '7,17p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while getopts "j:c:kh" option; do
  case "$option" in
    j) jobs="$OPTARG" ;;
    c) corpus="$OPTARG" ;;
    k) keep=1 ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
(($# == 2)) || usage
[[ "$jobs" =~ ^[0-9]+$ && "$jobs" -gt 0 ]] || { echo "identical-outputs: -j wants a number of jobs" >&2; exit 2; }
build="$(cd "$1" 2>/dev/null && pwd)" || { echo "identical-outputs: no build folder $1" >&2; exit 2; }
qm="$build/app/qm"
maker="$build/app/kv_bench_drawing"
[[ -x "$qm" ]] || { echo "identical-outputs: no converter $qm (build the qm target)" >&2; exit 2; }
[[ -x "$maker" ]] || { echo "identical-outputs: no $maker (build the kv_bench_drawing target)" >&2; exit 2; }
out="$2"
work="$out.work"

# The fixed instant (2026-01-01 00:00 UTC) and everything else a conversion reads from its
# surroundings that could differ between two runs: the time zone (local times are written), the
# locale and the folder for temporary files.
export SOURCE_DATE_EPOCH=1767225600
export TZ=UTC
export LC_ALL=C
rm -rf "$work"
mkdir -p "$work/bench" "$work/log" "$work/out" "$work/rows" "$work/tmp" || exit 2
export TMPDIR="$work/tmp"

# One conversion: input file, its name in the table, target. Its row goes to rows/, named after
# the input and target so that the rows sort into the same table whatever order the jobs end in.
convert() {
  local file="$1" name="$2" target="$3" extension
  case "$target" in
    dxf2018) extension=dxf ;;
    dwg2018) extension=dwg ;;
  esac
  local flat="${name//\//_}.$target"
  local output="$work/out/$flat.$extension"
  # A build that hangs on a drawing shows it as status 124 instead of stopping the table.
  timeout --kill-after=10 900 "$qm" /InFile "$file" /OutFile "$output" /OutVer acad2018 \
    >"$work/log/$flat.log" 2>&1
  local status=$?
  local bytes=- sum=-
  if [[ -f "$output" ]]; then
    bytes=$(stat -c %s "$output")
    sum=$(sha256sum "$output" | cut -d' ' -f1)
  fi
  printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$target" "$bytes" "$sum" "$status" >"$work/rows/$flat.tsv"
  # The DWG 2018 file of the conversion drawing is the input of the next round.
  if ((keep == 0)) && [[ "$name" != bench/conversion.dxf || "$target" != dwg2018 ]]; then
    rm -f "$output"
  fi
}
export -f convert
export qm work keep

# Input file and name, one pair a line, for the jobs.
inputs="$work/inputs"
: >"$inputs"
for kind in conversion large-dxf; do
  "$maker" "$kind" "$work/bench/$kind.dxf" || exit 2
  printf '%s\t%s\n' "$work/bench/$kind.dxf" "bench/$kind.dxf" >>"$inputs"
done
if [[ -d "$corpus/dwg" || -d "$corpus/dxf" ]]; then
  corpus="$(cd "$corpus" && pwd)"
  for file in "$corpus"/dwg/*.dwg "$corpus"/dxf/*.dxf; do
    [[ -f "$file" ]] && printf '%s\t%s\n' "$file" "${file#"$corpus"/}" >>"$inputs"
  done
else
  echo "identical-outputs: no corpus at $corpus; only the benchmarks' drawings are converted" >&2
fi

# Every input to both targets, JOBS at a time.
run() {
  while IFS=$'\t' read -r file name; do
    printf '%s\0%s\0dxf2018\0%s\0%s\0dwg2018\0' "$file" "$name" "$file" "$name"
  done <"$1" | xargs -0 -n 3 -P "$jobs" bash -c 'convert "$@"' convert
}
run "$inputs"

# The DWG 2018 file the conversion benchmarks read, converted like any other drawing.
second="$work/bench/conversion-2018.dwg"
if [[ -f "$work/out/bench_conversion.dxf.dwg2018.dwg" ]]; then
  cp "$work/out/bench_conversion.dxf.dwg2018.dwg" "$second"
  ((keep)) || rm -f "$work/out/bench_conversion.dxf.dwg2018.dwg"
  printf '%s\t%s\n' "$second" "bench/conversion-2018.dwg" >"$work/inputs2"
  run "$work/inputs2"
else
  echo "identical-outputs: bench/conversion.dxf gave no DWG 2018 file; bench/conversion-2018.dwg is left out" >&2
fi

{
  printf 'input\ttarget\tbytes\tsha256\tstatus\n'
  cat "$work"/rows/*.tsv | sort
} >"$out"
rm -rf "$work/tmp" "$work/rows"
((keep)) || rmdir "$work/out" 2>/dev/null
echo "identical-outputs: $(($(wc -l <"$out") - 1)) outputs in $out"
