#!/usr/bin/env bash
# Runs the file-facing fuzz targets of a -DKV_FUZZ=ON build for a fixed time each and gathers
# libFuzzer's figures (executions, executions per second, coverage, features, how the run ended)
# into one table, so that a change to the readers can be judged by the same runs before and after.
#
#   scripts/fuzz-figures.sh [-s SECONDS] [-j JOBS] [-c CORPUS] BUILD OUT.tsv [TARGET...]
#
#   -s SECONDS  time per target (default 300)
#   -j JOBS     targets run at once (default 5); every target is one process on one core
#   -c CORPUS   folder of real drawings to seed the drawing targets from, holding dwg/ and dxf/
#               (default ../shared/corpus-dev beside the project); without it those targets start
#               from their own seeds alone
#   BUILD       the build folder (its fuzz binaries are found below it by name)
#   OUT.tsv     the table written; OUT.work/ beside it keeps each target's log, the corpus it grew
#               (made again from the seeds at every run, so that runs compare) and any input that
#               ended a run (the artefact named in the table)
#   TARGET...   only these targets (default: every target listed below); a target the list
#               does not hold runs from its own seeds, if the build has its binary
#
# Every target also starts from the seed files its test runs (the SEEDS of its kv_add_fuzz call,
# which the build lists in kv_fuzz_seeds.tsv), so a run begins where the test's inputs end.
#
# The table has one row per target: target, seconds (wall time of the run), executions, exec/s,
# cov, ft, cpu_s (processor seconds of the run), exec/cpu_s (executions per processor second,
# the rate to compare when the machine is busy) and end: "done" when the time ran out, otherwise
# crash, leak, oom, timeout or killed (past libFuzzer's own limits), with the input kept and the
# first line of the report; "missing" when the build has no binary of the target.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=300
jobs=5
corpus="$root/../shared/corpus-dev"

usage() {
  sed -n '6,24p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while getopts "s:j:c:h" option; do
  case "$option" in
    s) seconds="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    c) corpus="$OPTARG" ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
(($# >= 2)) || usage
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -gt 0 ]] || { echo "fuzz-figures: -s wants a number of seconds" >&2; exit 2; }
[[ "$jobs" =~ ^[0-9]+$ && "$jobs" -gt 0 ]] || { echo "fuzz-figures: -j wants a number of jobs" >&2; exit 2; }
build="$(cd "$1" 2>/dev/null && pwd)" || { echo "fuzz-figures: no build folder $1" >&2; exit 2; }
out="$2"
shift 2

# The file-facing targets and how each is seeded:
#   none     no drawings (the target builds its input from a drawing it makes, or the input is
#            not a whole file)
#   dwg      the seed drawings' DWG files as they stand
#   dwg+dxf  the DWG and DXF files as they stand
#   z+dwg    a zero byte, then a DWG file (the byte asks for the input as the whole file)
#   s+dxf    a selector byte for the file's version, then a DXF file, ASCII or binary
#   dxfload  ASCII and binary DXF files behind the selector of each mode (plain and recovering)
# and whether libFuzzer's entropic schedule stays on (1) or is turned off (0): the targets that
# load a whole drawing touch so many features that its bookkeeping outweighs the run itself;
# then what the input is, which makes the target file-facing.
targets_table() {
  cat <<'EOF'
kv_fuzz_drawing_open          dwg+dxf  0  any bytes as a drawing file: sniffing, then a whole load
kv_fuzz_dwg_file              none     0  Release 13 to 2000 files written here, damaged, loaded whole
kv_fuzz_dwg_recover           none     0  the same damaged files recovered and written to DXF
kv_fuzz_dwg_r12               none     0  Release 12 family files, damaged, loaded whole
kv_fuzz_dwg_r12_recover       none     0  the same damaged files recovered and written to DXF
kv_fuzz_dwg_r12_records       none     0  one entity record of a Release 12 file, damaged in place
kv_fuzz_dwg_r21_loader        none     0  2007 files laid out here, damaged, loaded whole
kv_fuzz_dwg_r18_recover       none     0  2004 paged files, damaged, recovered and written to DXF
kv_fuzz_xref_resolve          z+dwg    0  a damaged drawing attached and resolved as a reference
kv_fuzz_dwg_thumbnail         dwg      1  a whole file read for its preview through the image seeker
kv_fuzz_dxf_ascii             s+dxf    1  ASCII DXF text read as groups
kv_fuzz_dxf_binary            s+dxf    1  binary DXF read as groups
kv_fuzz_dxf_loader            dxfload  1  a DXF file loaded, plainly and recovering
kv_fuzz_dxf_header            s+dxf    1  the HEADER section of a DXF file
kv_fuzz_dxf_preview_search    none     1  a DXF file searched for its THUMBNAILIMAGE section
kv_fuzz_r18_decompress        none     1  the compressed pages of the 2004 container
kv_fuzz_r18_maps              none     1  page and section maps of the 2004 container
kv_fuzz_r21_decompress        none     1  the compressed pages of the 2007 container
kv_fuzz_r21_maps              none     1  page and section maps of the 2007 container
kv_fuzz_dwg_small_sections    none     1  the small named sections of 2004 and later files
kv_fuzz_dwg_security          none     1  security and signature sections, encrypted sections
kv_fuzz_dwgclasses            none     1  the classes section
kv_fuzz_dwg_preview           none     1  the preview record of every DWG version
kv_fuzz_ds_locators           none     1  the data-storage section behind its locators
kv_fuzz_dxf_symbol_table      none     1  a DXF symbol table with its records
kv_fuzz_dxf_layer_linetypes   none     1  a DXF LAYER table read before its linetypes
kv_fuzz_dxf_acdsdata          none     1  the DXF ACDSDATA section
kv_fuzz_header_round_trip     none     1  header round-trip records a file carries
kv_fuzz_variable_dictionary   none     1  the variable dictionary and round-trip chunks of a file
kv_fuzz_dwgstream             none     1  the bit stream every DWG record is read through
kv_fuzz_dwg_entity            none     1  the common entity fields and owned lists of every DWG record
kv_fuzz_proxy_data            none     1  proxy records as DWG files carry them
kv_fuzz_proxy_dxf_data        none     1  proxy records as DXF files carry them
kv_fuzz_grdata_player         none     1  proxy graphics streams stored in records
kv_fuzz_xdata                 none     1  stored extended data of any record
kv_fuzz_xrecord               none     1  xrecord data as stored
kv_fuzz_shx_font              none     1  compiled SHX font files
kv_fuzz_font_file_name        none     1  TrueType and OpenType font files
kv_fuzz_font_map              none     1  font map files
kv_fuzz_ies_reader            none     1  photometric web (IES) files
kv_fuzz_hatch_pattern_text    none     1  hatch pattern files
kv_fuzz_codepage_mapping      none     1  code page mapping files
kv_fuzz_raster_decoders       none     1  PNG, JPEG and TIFF files and previews
kv_fuzz_crypto_signature      none     1  the detached signature a signed drawing carries
kv_fuzz_acis_sat              none     1  SAT solid-model data as records hold it
kv_fuzz_acis_sab              none     1  SAB solid-model data as records hold it
kv_fuzz_modeler_sab           none     1  SAB data inside a record that runs on past it
kv_fuzz_ole_item              none     1  the OLE item stream an OLE frame record holds
kv_fuzz_qm_command_line       none     1  the converter command line
EOF
}

# Small drawings of every version, named so that a run can be repeated on the same seeds.
seed_dwg=(
  AC1009_tb-Autolisp-CHR15.dwg
  AC1012_CAD-Support-Files-Car2.dwg
  AC1014_CAD-Support-Files-supply-aro.dwg
  AC1015_CAD-Support-Files-Cooktop-36.dwg
  AC1018_autolisp-utilerias-LUTM2-2.dwg
  AC1021_CAD-feklnwlk.dwg
  AC1027_2014-cad-T2-triangle-plate-3D.dwg
)
seed_dxf=(
  AC1009_projekt-learn-refl-top.dxf
  AC1009_micpreamp-preamp-cream-layer-export.dxf
  AC1015_laoyouts-shadowing-mask.dxf
)
seed_binary_dxf=(
  AC1021_binary_laoyouts-ITO-pattern.dxf
)

work="${out%.tsv}.work"
mkdir -p "$work" || exit 1
if [ -d "$corpus/dwg" ] && [ -d "$corpus/dxf" ]; then
  have_corpus=1
else
  have_corpus=0
  echo "fuzz-figures: no drawings in $corpus; every target starts from its own seeds alone" >&2
fi
seeds_file="$build/kv_fuzz_seeds.tsv"
[ -f "$seeds_file" ] || echo "fuzz-figures: $seeds_file is missing; no target gets its test's seeds" >&2

# own_seeds TARGET FOLDER: copies the seed files of the target's test into FOLDER.
own_seeds() {
  local target="$1" folder="$2" name
  [ -f "$seeds_file" ] || return 0
  while IFS=$'\t' read -r -a fields; do
    [ "${fields[0]}" = "$target" ] || continue
    for name in "${fields[@]:1}"; do
      [ -n "$name" ] || continue
      if [ -f "$name" ]; then
        cp "$name" "$folder/own-$(basename "$name")"
      else
        echo "fuzz-figures: seed $name of $target is missing, left out" >&2
      fi
    done
  done <"$seeds_file"
}

# seed_with PREFIX FOLDER FILE...: copies each file into FOLDER, PREFIX (octal escapes for
# printf, or nothing) in front of it.
seed_with() {
  local prefix="$1" folder="$2" name
  shift 2
  for name in "$@"; do
    local from="$corpus/$name"
    if [ ! -f "$from" ]; then
      echo "fuzz-figures: seed $from is missing, left out" >&2
      continue
    fi
    { printf "$prefix"; cat "$from"; } >"$folder/seed-$(printf '%s' "$prefix" | tr -dc '0-9')-$(basename "$name")"
  done
}

# version_selector FILE: 0 to 3 for a file of Release 12, 2000, 2007 or 2018 by its name.
version_selector() {
  case "$(basename "$1")" in
    AC1009_*) echo 0 ;;
    AC1021_* | AC1024_*) echo 2 ;;
    AC1027_* | AC1032_*) echo 3 ;;
    *) echo 1 ;;
  esac
}

make_corpus() {
  local kind="$1" folder="$2" target="$3"
  rm -rf "$folder"
  mkdir -p "$folder"
  own_seeds "$target" "$folder"
  ((have_corpus)) || return 0
  local dwg=("${seed_dwg[@]/#/dwg/}") dxf=("${seed_dxf[@]/#/dxf/}")
  local bin=("${seed_binary_dxf[@]/#/dxf/}")
  case "$kind" in
    none) ;;
    dwg) seed_with "" "$folder" "${dwg[@]}" ;;
    dwg+dxf) seed_with "" "$folder" "${dwg[@]}" "${dxf[@]}" "${bin[@]}" ;;
    z+dwg) seed_with '\000' "$folder" "${dwg[@]}" ;;
    # The selector's low two bits choose the version the groups are read as (Release 12, 2000,
    # 2007, 2018); bit 2 reads binary DXF where a target reads both.
    s+dxf)
      for name in "${dxf[@]}"; do seed_with "\\00$(version_selector "$name")" "$folder" "$name"; done
      seed_with '\002' "$folder" "${bin[@]}"
      seed_with '\006' "$folder" "${bin[@]}"
      ;;
    # Bit 4 of the selector reads binary DXF, bit 5 recovers.
    dxfload)
      seed_with '\000' "$folder" "${dxf[@]}"
      seed_with '\040' "$folder" "${dxf[@]}"
      seed_with '\020' "$folder" "${bin[@]}"
      seed_with '\060' "$folder" "${bin[@]}"
      ;;
    *)
      echo "fuzz-figures: unknown seed kind $kind" >&2
      return 1
      ;;
  esac
}

# find_binary TARGET: the target's binary below the build folder, or nothing.
find_binary() {
  find "$build" -type f -name "$1" -perm -u+x -not -path '*/CMakeFiles/*' 2>/dev/null | head -n 1
}

# run_one TARGET SEEDS ENTROPIC: one timed run, its row written to $work/rows/TARGET.
run_one() {
  local target="$1" seeds="$2" entropic="$3"
  local row="$work/rows/$target" log="$work/logs/$target.log"
  local binary
  binary="$(find_binary "$target")"
  if [ -z "$binary" ]; then
    printf '%s\t0\t0\t0\t0\t0\t0\t0\tmissing\n' "$target" >"$row"
    return
  fi
  local folder="$work/corpus/$target" artefacts="$work/artefacts/$target"
  make_corpus "$seeds" "$folder" "$target" || return
  rm -rf "$artefacts"
  mkdir -p "$artefacts"
  local options=(-max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=25
                 -print_final_stats=1 -artifact_prefix="$artefacts/")
  ((entropic)) || options+=(-entropic=0)
  local start end status cpu
  start=$(date +%s)
  # A guard over libFuzzer's own limits: a run that outlives them by two minutes is stopped. The
  # processor time beside the wall time makes runs on a busy machine comparable.
  local TIMEFORMAT='%U %S'
  { time timeout -k 30 $((seconds + 120)) "$binary" "${options[@]}" "$folder" >"$log" 2>&1; } \
    2>"$log.cpu"
  status=$?
  end=$(date +%s)
  cpu="$(awk 'NF == 2 { printf "%.1f", $1 + $2 }' "$log.cpu")"
  summarize "$target" $((end - start)) "$status" "${cpu:-0}" "$log" "$artefacts" >"$row"
}

# summarize TARGET SECONDS STATUS CPU LOG ARTEFACTS: the row of one run. The figures come from the
# final "#N DONE" line, or from the last status line before the run ended otherwise; the
# executions and their rate from the final statistics where libFuzzer printed them.
summarize() {
  local target="$1" elapsed="$2" status="$3" cpu="$4" log="$5" artefacts="$6"
  local last execs rate cov ft ending artefact
  last="$(grep -aE '^#[0-9]+[[:space:]]+DONE ' "$log" | tail -n 1)"
  [ -n "$last" ] || last="$(grep -aE '^#[0-9]+[[:space:]].*cov: ' "$log" | tail -n 1)"
  execs="$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)"
  [ -n "$execs" ] || execs="$(printf '%s' "$last" | sed -n 's/^#\([0-9]*\).*/\1/p')"
  [ -n "$rate" ] || rate="$(printf '%s' "$last" | sed -n 's/.*exec\/s: *\([0-9]*\).*/\1/p')"
  cov="$(printf '%s' "$last" | sed -n 's/.* cov: *\([0-9]*\).*/\1/p')"
  ft="$(printf '%s' "$last" | sed -n 's/.* ft: *\([0-9]*\).*/\1/p')"
  artefact="$(find "$artefacts" -type f 2>/dev/null | head -n 1)"
  # libFuzzer names the input it keeps after what ended the run (crash-, leak-, oom-, timeout-).
  if grep -aqE '^#[0-9]+[[:space:]]+DONE ' "$log" && [ "$status" -eq 0 ]; then
    ending=done
  elif [ -n "$artefact" ]; then
    ending="$(basename "$artefact")"
    ending="${ending%%-*}"
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    ending=killed
  else
    ending=crash
  fi
  if [ "$ending" != done ]; then
    # The first line of the report says what ended the run.
    local reason
    reason="$(grep -aE -m 1 '(ERROR|SUMMARY): |runtime error: ' "$log" |
      sed 's/^==[0-9]*==//; s/^[[:space:]]*//; s/\t/ /g' | cut -c1-160)"
    ending="$ending ${artefact:-(no input kept)}${reason:+ ($reason)}"
  fi
  local per_cpu
  per_cpu="$(awk -v n="${execs:-0}" -v t="$cpu" 'BEGIN { printf "%.0f", (t > 0 ? n / t : 0) }')"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$target" "$elapsed" "${execs:-0}" "${rate:-0}" \
    "${cov:-0}" "${ft:-0}" "$cpu" "$per_cpu" "$ending"
}

mkdir -p "$work/rows" "$work/logs" "$work/corpus" "$work/artefacts"
mapfile -t table < <(targets_table)
chosen=()
if (($# > 0)); then
  for wanted in "$@"; do
    found=""
    for line in "${table[@]}"; do
      read -r name _ <<<"$line"
      [ "$name" = "$wanted" ] && found="$line"
    done
    if [ -z "$found" ]; then
      # The other targets take no drawings, only their own seeds; a name the build lacks is a typo.
      if [ -z "$(find_binary "$wanted")" ]; then
        echo "fuzz-figures: $wanted is neither listed in $0 nor built in $build" >&2
        exit 2
      fi
      found="$wanted none 1"
    fi
    chosen+=("$found")
  done
else
  chosen=("${table[@]}")
fi

echo "fuzz-figures: ${#chosen[@]} targets, ${seconds} s each, $jobs at once; load: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
# An interrupted run stops the targets still running rather than leaving them behind.
stop() {
  local p
  for p in $(jobs -p); do
    pkill -TERM -P "$p" 2>/dev/null
    kill "$p" 2>/dev/null
  done
  exit 130
}
trap stop INT TERM
running=0
for line in "${chosen[@]}"; do
  read -r name seeds entropic _ <<<"$line"
  rm -f "$work/rows/$name"
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
  echo "fuzz-figures: $(date +%H:%M:%S) $name" >&2
  run_one "$name" "$seeds" "$entropic" &
  running=$((running + 1))
done
wait

{
  printf 'target\tseconds\texecutions\texec/s\tcov\tft\tcpu_s\texec/cpu_s\tend\n'
  for line in "${chosen[@]}"; do
    read -r name _ <<<"$line"
    if [ -f "$work/rows/$name" ]; then
      cat "$work/rows/$name"
    else
      printf '%s\t0\t0\t0\t0\t0\t0\t0\tnot run (see %s)\n' "$name" "$work/logs/$name.log"
    fi
  done
} >"$out"
echo "fuzz-figures: $(date +%H:%M:%S) done; load: $(cut -d' ' -f1-3 /proc/loadavg); table in $out" >&2
