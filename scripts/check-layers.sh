#!/usr/bin/env bash
# Fails when a library under src/ reaches a higher one: through the kv_*
# libraries its CMakeLists.txt names, or through an #include "folder/..." of
# a higher folder. Library code may include no test or tool code at all.
# Each program under tools/ may use any library under src/ and its own
# folder, but no test code, no benchmark code and no other program's code.
# The order (lowest first) is the one in docs/ARCHITECTURE.md; a library may
# use only those listed before it (and its own folder). Folders that do not
# exist yet are listed so that code landing there later is checked too.
# Usage: scripts/check-layers.sh [source root]   (default: the repository)
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}

# layer library folder (under src/)
layers=(
  "1 kv_sys platform/sys"
  "1 kv_leak_check_off platform/sys/leakcheck"
  "2 kv_model model"
  "3 kv_imagefile platform/imagefile"
  "4 kv_gfx platform/gfx"
  "5 kv_window platform/window"
  "6 kv_imaging imaging"
  "7 kv_engine platform/engine"
  "8 kv_mediaelement mediaelement"
  "9 kv_video video"
  "10 kv_media media"
  "11 kv_components components"
  "12 kv_controls controls"
  "13 kv_skin skin"
  "14 kv_app app"
  "15 kv_inspect inspect"
  "15 kv_clipwriter authoring/clip"
  "15 kv_skinart authoring/skinart"
  "16 kv_packagewriter authoring/packagewriter"
)
# Helper functions of cmake/KvHelpers.cmake, not libraries.
not_libraries=" kv_library kv_test kv_embed_resource "

declare -A layer_of_lib layer_of_dir
dirs=()
for entry in "${layers[@]}"; do
  read -r n lib dir <<<"$entry"
  layer_of_lib[$lib]=$n
  layer_of_dir[$dir]=$n
  dirs+=("$dir")
done

# folder_of PATH sets $folder to the layer folder PATH (relative to src/)
# lies in: the longest listed folder; empty when none.
folder_of() {
  local d
  folder=""
  for d in "${dirs[@]}"; do
    if [[ $1 == "$d/"* && ${#d} -gt ${#folder} ]]; then folder=$d; fi
  done
}

failures=0
fail() {
  echo "layer check: $*" >&2
  failures=$((failures + 1))
}

cd "$root/src"
while IFS= read -r -d '' file; do
  rel=${file#./}
  folder_of "$rel"
  own=$folder
  [[ -z $own ]] && continue
  own_layer=${layer_of_dir[$own]}

  if [[ $(basename "$rel") == CMakeLists.txt ]]; then
    # Every kv_* name in the folder's build file other than its own library.
    for lib in $(grep -v '^[[:space:]]*#' "$rel" | grep -oE '\bkv_[a-z0-9_]+' | sort -u); do
      [[ $not_libraries == *" $lib "* ]] && continue
      n=${layer_of_lib[$lib]:-}
      if [[ -z $n ]]; then
        fail "$rel names $lib, which is no library of the layer list (test or tool code, or a new library to place in scripts/check-layers.sh)"
      elif ((n > own_layer)); then
        fail "$rel ($own, layer $own_layer) links $lib (layer $n), a higher layer"
      fi
    done
    continue
  fi

  while IFS= read -r target; do
    case $target in
      support/* | tests/* | tools/* | bench/*)
        fail "$rel includes test or tool code: \"$target\""
        continue ;;
    esac
    folder_of "$target"
    dest=$folder
    [[ -z $dest ]] && continue
    n=${layer_of_dir[$dest]}
    if ((n > own_layer)); then
      fail "$rel ($own, layer $own_layer) includes \"$target\" ($dest, layer $n), a higher layer"
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$rel")
done < <(find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' -o -name CMakeLists.txt \) -print0)

# Programs: tools/NAME/...
cd "$root/tools"
while IFS= read -r -d '' file; do
  rel=${file#./}
  own=${rel%%/*}
  [[ $own == "$rel" ]] && continue  # tools/CMakeLists.txt: the programs' list
  if [[ $(basename "$rel") == CMakeLists.txt ]]; then
    own_libs=" $(grep -v '^[[:space:]]*#' "$rel" | sed -nE 's/.*add_library\(([a-z0-9_]+).*/\1/p' | tr '\n' ' ') "
    for lib in $(grep -v '^[[:space:]]*#' "$rel" | grep -oE '\bkv_[a-z0-9_]+' | sort -u); do
      [[ $not_libraries == *" $lib "* || $own_libs == *" $lib "* ]] && continue
      [[ -n ${layer_of_lib[$lib]:-} ]] && continue
      [[ $lib == kv_skingen && $own == skingen ]] && continue
      fail "tools/$rel links $lib, which is neither a library under src/ nor the program's own"
    done
    continue
  fi
  while IFS= read -r target; do
    case $target in
      support/* | tests/* | bench/*) fail "tools/$rel includes test or benchmark code: \"$target\"" ;;
      tools/"$own"/*) ;;
      tools/*) fail "tools/$rel includes another program's code: \"$target\"" ;;
    esac
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$rel")
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' -o -name CMakeLists.txt \) -print0)

if ((failures > 0)); then
  echo "layer check: $failures violation(s); the order is in docs/ARCHITECTURE.md" >&2
  exit 1
fi
echo "layer check: every library reaches only lower layers; every program only libraries and its own code"
