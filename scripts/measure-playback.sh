#!/usr/bin/env bash
# Runs the playback benchmark (bench/playback_bench.cpp) and prints its
# figures as one table: per clip, FFmpeg's decode-only run and the engine
# unpaced and in real time, with and without drawing each frame, and with
# sound. Each row is the median of the rounds. The machine's load is printed
# before and after: figures taken under load are not worth much.
# Usage: scripts/measure-playback.sh [--rounds N] [--filter REGEX] [build folder]
#   (defaults: 5 rounds, every case, build)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=5
filter=
build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    *) build=$1; shift ;;
  esac
done
bench=$build/bench/playback_bench
[ -x "$bench" ] || { echo "build $bench first (scripts/build.sh release playback_bench)" >&2; exit 2; }
out=$(mktemp --suffix=.json)
trap 'rm -f "$out"' EXIT
echo "load before: $(uptime)"
# Rounds of all cases are interleaved at random, so that a slow spell of the
# machine does not fall on one case's rounds only.
args=(--benchmark_repetitions="$rounds" --benchmark_enable_random_interleaving=true
      --benchmark_out="$out" --benchmark_out_format=json)
[ -n "$filter" ] && args+=(--benchmark_filter="$filter")
"$bench" "${args[@]}" 1>&2  # progress on stderr, the table below on stdout
echo "load after:  $(uptime)"
python3 - "$out" "$rounds" <<'PY'
import json, statistics, sys
data = json.load(open(sys.argv[1]))
rows, errors, labels = {}, {}, {}
for b in data["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    name = b["run_name"].replace("/iterations:1/manual_time", "").replace("/iterations:1", "")
    if b.get("error_occurred"):
        errors[name] = b.get("error_message", "failed")
        continue
    labels.setdefault(name, b.get("label", ""))
    rows.setdefault(name, []).append(b)
cols = [("fps", "fps", 1), ("ratio", "ratio", 3), ("presented", "shown", 0), ("dropped", "drop", 0),
        ("skipped", "skip", 0), ("missing", "miss", 0), ("late", "late", 0),
        ("late_max", "late_max", 1), ("late_p99", "late_p99", 1), ("interval_p99", "ivl_p99", 1),
        ("start", "start", 0), ("end_late", "end_late", 0), ("cpu_s", "cpu_s", 2),
        ("peak_mb", "peak_mb", 0), ("peak_x", "peak_x", 2), ("anon_mb", "anon_mb", 0),
        ("anon_x", "anon_x", 2), ("own_x", "own_x", 2), ("hw", "hw", 0), ("audio", "audio", 0), ("audio_gaps", "a_gaps", 0)]
print(f"medians of {sys.argv[2]} rounds; times in ms; window for fps: open .. close for both FFmpeg and the engine")
print(f"{'case':24}" + "".join(f"{h:>9}" for _, h, _ in cols))
seen = []
for b in data["benchmarks"]:
    n = b["run_name"].replace("/iterations:1/manual_time", "").replace("/iterations:1", "")
    if n not in seen:
        seen.append(n)
# The rounds ran interleaved: list the cases clip by clip, in the benchmark's order.
modes = ["decode_only", "unpaced", "unpaced_drawn", "realtime", "realtime_drawn", "realtime_audio"]
clips = ["4k30", "4k60", "8k30"]
def order(n):
    parts = n.split("/")
    c = clips.index(parts[1]) if len(parts) > 1 and parts[1] in clips else len(clips)
    m = modes.index(parts[0]) if parts[0] in modes else len(modes)
    return (c, m, n)
seen.sort(key=order)
# Speed and memory as multiples of the medians of FFmpeg's decode-only runs
# of the same clip (the rounds being interleaved, the benchmark's own ratio
# may lack its baseline).
base = {}
for name in seen:
    if name.startswith("decode_only/") and rows.get(name):
        clip = name.split("/")[1]
        base[clip] = {k: statistics.median([r[k] for r in rows[name] if k in r] or [0]) for k in ("fps", "peak_mb", "anon_mb")}
        base[clip]["own_mb"] = statistics.median([r["anon_mb"] - r.get("start_anon_mb", 0) for r in rows[name]])
for name in seen:
    clip = name.split("/")[1] if "/" in name else ""
    for r in rows.get(name, []):
        # own: the private memory playing adds to what was there before it
        # started (the graphics device's, for the engine).
        if "anon_mb" in r:
            r["own_mb"] = r["anon_mb"] - r.get("start_anon_mb", 0)
        pairs = [("peak_mb", "peak_x"), ("anon_mb", "anon_x"), ("own_mb", "own_x")]
        if name.startswith("unpaced"):
            pairs.append(("fps", "ratio"))
        for k, x in pairs:
            if not name.startswith("decode_only/") and base.get(clip, {}).get(k) and k in r:
                r[x] = r[k] / base[clip][k]
for name in seen:
    if name in errors:
        print(f"{name:24} ERROR: {errors[name]}")
        continue
    runs = rows.get(name, [])
    if name.startswith("audio_video_offset"):
        vals = {k: statistics.median([r[k] for r in runs]) for k in ("offset_mean", "offset_min", "offset_max", "pairs") if runs and k in runs[0]}
        print(f"{name:24} " + ", ".join(f"{k} {v:.1f}" for k, v in vals.items()) + " (ms, video - audio)")
        continue
    line = f"{name:24}"
    for key, _, digits in cols:
        vals = [r[key] for r in runs if key in r]
        line += f"{statistics.median(vals):9.{digits}f}" if vals else f"{'-':>9}"
    print(line)
for n, l in labels.items():
    if n.startswith("decode_only"):
        print(f"  {n.split('/')[1]}: {l}")
PY
