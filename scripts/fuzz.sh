#!/usr/bin/env bash
# Fuzzes the record loaders with libFuzzer (the sanitizer build, clang).
#
#   scripts/fuzz.sh [SECONDS]        a short run (CI): SECONDS (default 60) shared
#                                    by the targets, one after another, from the
#                                    kept corpus; new inputs stay in the build tree
#   scripts/fuzz.sh --long MINUTES   a campaign outside CI: every target, both
#                                    cores (two targets at a time), each for its
#                                    share of MINUTES x 2; the kept corpus is
#                                    merged back (minimised, tests/fuzz/corpus)
#                                    and a summary per target says runs, speed,
#                                    coverage before and after, and findings
#
# A target with a floor (runs a second, below) that runs slower over 10 s or
# more fails the run as a finding does.
#
# Targets (tests/fuzz/fuzz_*.cpp): records, tour, skin, images, package, spherical. Each
# starts from tests/fuzz/corpus/fuzz_NAME plus the hand-made seeds, with the
# dictionary of record words and command words, and an input size like the
# files it stands for. A finding (crash, leak, timeout, a round trip that
# differs) is written to build-asan/fuzz-findings/; keep its input in the
# corpus once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=short
if [[ ${1:-} == --long ]]; then
  mode=long
  minutes=${2:?usage: scripts/fuzz.sh --long MINUTES}
  [[ $minutes =~ ^[0-9]+$ && $minutes -gt 0 ]] || { echo "fuzz: MINUTES must be a whole number" >&2; exit 2; }
else
  seconds=${1:-60}
  [[ $seconds =~ ^[0-9]+$ ]] || { echo "usage: scripts/fuzz.sh [SECONDS] | --long MINUTES" >&2; exit 2; }
fi

names=(records tour skin images package spherical)
declare -A max_len=([records]=4096 [tour]=16384 [skin]=16384 [images]=16384 [package]=32768 [spherical]=16384)
# The largest input the kept corpus takes back (it stays a few MB).
declare -A keep_len=([records]=4096 [tour]=16384 [skin]=16384 [images]=16384 [package]=8192 [spherical]=16384)
# The fewest runs a second a target must reach over a run of 10 s or more
# (the sanitizer build; a target below it fails the run): the decoders'
# cost per input is bounded, so a slow target is a fault, not a fact.
declare -A floor=([images]=1000)
[[ -x build-asan/tests/fuzz/fuzz_package ]] || bash scripts/build.sh asan $(printf 'fuzz_%s ' "${names[@]}")
dict=tests/fuzz/kestrava.dict
findings=build-asan/fuzz-findings
mkdir -p "$findings"

# The folders a target starts from: the kept corpus and the seeds.
seeds_of() {
  local name=$1
  case $name in
    images) echo tests/fuzz/image_seeds ;;
    spherical) echo tests/fuzz/spherical_seeds ;;
    *) echo tests/fuzz/seeds ;;
  esac
}

# run NAME SECONDS WORK_DIR LOG: fuzzes one target, new inputs into WORK_DIR.
run() {
  local name=$1 secs=$2 work=$3 log=$4
  local bin=build-asan/tests/fuzz/fuzz_$name
  mkdir -p "$work"
  "$bin" -max_total_time="$secs" -max_len="${max_len[$name]}" -timeout=25 -rss_limit_mb=2048 \
    -dict="$dict" -print_final_stats=1 -artifact_prefix="$findings/$name-" \
    "$work" "tests/fuzz/corpus/fuzz_$name" "$(seeds_of "$name")" >"$log" 2>&1 || true
}

# cov LOG: the last "cov: N ft: M" the log shows.
cov() { grep -o 'cov: [0-9]* ft: [0-9]*' "$1" | tail -n 1 || true; }

# slow NAME SECONDS LOG: says so and succeeds when the target ran below its floor.
slow() {
  local name=$1 secs=$2 log=$3 speed
  [[ -n ${floor[$name]:-} ]] && (( secs >= 10 )) || return 1
  speed=$(awk '/stat::average_exec_per_sec:/ {print $2}' "$log" | tail -n 1)
  [[ -n $speed ]] && (( speed < floor[$name] )) || return 1
  echo "fuzz: $name ran at $speed runs/s, below its floor of ${floor[$name]}"
}

failed=0
if [[ $mode == short ]]; then
  per=$(( seconds / ${#names[@]} ))
  (( per > 0 )) || per=1
  for name in "${names[@]}"; do
    log=build-asan/fuzz-$name.log
    echo "fuzz: $name for ${per}s"
    run "$name" "$per" "build-asan/fuzz-corpus/fuzz_$name" "$log"
    tail -n 12 "$log"
    if grep -q -E '^==[0-9]+==ERROR|^SUMMARY: |FINDING:|deadly signal' "$log"; then failed=1; fi
    if slow "$name" "$per" "$log"; then failed=1; fi
  done
  exit $failed
fi

# --- the campaign ---
share=$(( minutes * 60 * 2 / ${#names[@]} ))  # two cores: each target its share of both
stamp=$(date +%Y%m%d-%H%M)
out=build-asan/fuzz-campaign-$stamp
findings=$out/findings  # this campaign's own
mkdir -p "$out" "$findings"
echo "fuzz: campaign of $minutes min, $share s per target, two at a time; logs in $out"
declare -A before
for name in "${names[@]}"; do
  # Coverage of the kept corpus alone, before.
  build-asan/tests/fuzz/fuzz_$name -runs=0 -max_len="${max_len[$name]}" \
    "tests/fuzz/corpus/fuzz_$name" "$(seeds_of "$name")" >"$out/$name.before.log" 2>&1 || true
  before[$name]=$(cov "$out/$name.before.log")
done
pids=()
for name in "${names[@]}"; do
  run "$name" "$share" "$out/work-$name" "$out/$name.log" &
  pids+=($!)
  if (( ${#pids[@]} == 2 )); then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
done
wait
printf '\n%-8s %10s %9s %-22s %-22s %s\n' target runs "runs/s" "coverage before" "coverage after" findings
for name in "${names[@]}"; do
  log=$out/$name.log
  bin=build-asan/tests/fuzz/fuzz_$name
  # Merged back, minimised: the kept corpus, the seeds' new coverage and
  # the campaign's new inputs.
  merged=$out/merged-$name candidates=$out/candidates-$name
  rm -rf "$merged" "$candidates"; mkdir -p "$merged" "$candidates"
  for dir in "tests/fuzz/corpus/fuzz_$name" "$(seeds_of "$name")" "$out/work-$name"; do
    find "$dir" -maxdepth 1 -type f -size -$(( keep_len[$name] + 1 ))c -exec cp -n {} "$candidates"/ \;
  done
  "$bin" -merge=1 -max_len="${max_len[$name]}" "$merged" "$candidates" >"$out/$name.merge.log" 2>&1 || true
  if [[ -n $(ls -A "$merged") ]]; then
    # Inputs that once found a fault stay, under their names.
    cp tests/fuzz/corpus/fuzz_$name/finding-* "$merged"/ 2>/dev/null || true
    rm -rf "tests/fuzz/corpus/fuzz_$name"
    cp -r "$merged" "tests/fuzz/corpus/fuzz_$name"
  fi
  "$bin" -runs=0 -max_len="${max_len[$name]}" "tests/fuzz/corpus/fuzz_$name" >"$out/$name.after.log" 2>&1 || true
  runs=$(awk '/stat::number_of_executed_units:/ {print $2}' "$log" | tail -n 1)
  speed=$(awk '/stat::average_exec_per_sec:/ {print $2}' "$log" | tail -n 1)
  found=$(ls "$findings" 2>/dev/null | grep -c "^$name-" || true)
  if grep -q -E '^==[0-9]+==ERROR|^SUMMARY: |FINDING:|deadly signal' "$log"; then failed=1; fi
  printf '%-8s %10s %9s %-22s %-22s %s\n' "$name" "$runs" "$speed" "${before[$name]:-?}" \
    "$(cov "$out/$name.after.log")" "$found"
done
for name in "${names[@]}"; do
  if slow "$name" "$share" "$out/$name.log"; then failed=1; fi
done
echo "kept corpus: $(du -sb tests/fuzz/corpus | cut -f1) bytes in $(find tests/fuzz/corpus -type f | wc -l) files"
exit $failed
