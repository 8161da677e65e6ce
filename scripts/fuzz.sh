#!/usr/bin/env bash
# Runs each fuzz target for SECONDS (default 60) in total over the targets,
# starting from the seed corpus that the sanitizer build writes.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ -d build-asan ] || bash scripts/build.sh asan
targets=()
for t in build-asan/tests/fuzz/fuzz_*; do
  [ -f "$t" ] && [ -x "$t" ] && targets+=("$t")
done
(( ${#targets[@]} > 0 )) || { echo "fuzz: no fuzz targets built" >&2; exit 1; }
per=$(( seconds / ${#targets[@]} ))
(( per > 0 )) || per=1
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus=build-asan/fuzz-corpus/$name
  mkdir -p "$corpus"
  seeds=tests/fuzz/seeds
  [ "$name" = fuzz_images ] && seeds=tests/fuzz/image_seeds
  cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  echo "fuzz: $name for ${per}s"
  "$t" -max_total_time="$per" -max_len=65536 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
done
