#!/usr/bin/env bash
# Runs the benchmarks and writes their figures into a folder: results.md (a
# table of every benchmark at every size, with the ratio that each is judged
# by and its goal), one PNG plot per benchmark of that ratio against the size
# N (gnuplot), and the benchmarks' own JSON output.
#
# Usage: tools/bench-report.sh [--quick] [--build DIR] FOLDER
#   --quick      only the smallest size of each benchmark, briefly: checks that
#                every benchmark runs (CI); the figures mean little
#   --build DIR  a configured build folder with the benchmarks (default
#                build/linux-release, configured and built when missing)
# Exits non-zero when a benchmark fails or reports an error.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
build=build/linux-release
folder=
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --build) build=${2:?--build needs a folder}; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "bench-report: unknown option $1" >&2; exit 2 ;;
    *) folder=$1 ;;
  esac
  shift
done
[ -n "$folder" ] || { echo "bench-report: name the folder for the report" >&2; exit 2; }
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)

benchmarks=(qvsupport_strings_bench qvsrvr_driver_bench qvsrvr_engine_bench qvsrvr_replay_bench)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset linux-release >/dev/null
fi
cmake --build "$build" -j "${QV_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target "${benchmarks[@]}" >/dev/null

arguments=()
if [ "$quick" -eq 1 ]; then
  # The benchmarks without a size and those at their smallest (1 or 10).
  arguments=(--benchmark_filter='^[^/]*(/iterations:[0-9]+)?$|/(1|10)(/|$)' --benchmark_min_time=0.01)
fi
for benchmark in "${benchmarks[@]}"; do
  echo "== $benchmark"
  (cd "$build/bin" && "./$benchmark" "${arguments[@]}" --benchmark_format=json \
     --benchmark_out="$folder/$benchmark.json" --benchmark_out_format=json >/dev/null)
done

python3 - "$folder" "$quick" "${benchmarks[@]}" <<'PYTHON'
import json, os, re, subprocess, sys

folder, quick, names = sys.argv[1], sys.argv[2] == "1", sys.argv[3:]

# Each family: the counter it is judged by, what that counter means, the goal.
families = {
    "BM_AddItems": ("add_cost_vs_10", "AddItem at N items / at 10", "<= 2"),
    "BM_RemoveItems": ("remove_cost_vs_10", "RemoveItem at N items / at 10", "<= 2"),
    "BM_RefreshCatalogue": ("refresh_to_reference", "refreshZEBItemList / nlohmann-json parse and walk", "<= 3"),
    "BM_StoreParse": ("parse_to_reference", "store parse / nlohmann-json parse and walk", ""),
    "BM_BatchAdd50": ("batch_vs_250", "batch adding 50 channels at K / at K = 250", "<= 3 at K = 2000"),
    "BM_SettleItems": ("settle_periods", "time until N items are in the task, in batch periods", "<= 3 at N = 4096"),
    "BM_ReadAnalog_CaptureOn": ("ratio", "wrapper with capture on / direct call, bursts of N", "<= 5"),
    "BM_TaskControl_CaptureOn": ("ratio", "wrapper with capture on / direct call, bursts of N", "<= 5"),
    "BM_ReadAnalog_CaptureOff": ("ratio", "wrapper with capture off / direct call", ""),
    "BM_TaskControl_CaptureOff": ("ratio", "wrapper with capture off / direct call", ""),
    "BM_CompareIgnoringCase": ("compare_to_strcasecmp", "compareIgnoringCase / strcasecmp", "<= 2"),
    "BM_NaturalSort": ("sort_to_strverscmp", "sort by natural order / std::sort with strverscmp", "<= 1.2 at N = 10000"),
    "BM_AnalogInputPoll": ("own_work_ratio", "poll's own work / bare read and compare loop's", "<= 3 at 16, <= 1.2 at 4096"),
    "BM_ReadOutputItem": ("facade_to_direct", "ReadItemF64 / the item's value", ""),
    "BM_ReadInputItem": ("facade_to_driver", "ReadItemF64 / the driver read", ""),
    "BM_ReplayAgainstRecording": ("ratio", "calls replayed a second / calls recorded a second", ""),
}

rows, failures, series = [], [], {}
for name in names:
    with open(os.path.join(folder, name + ".json")) as file:
        report = json.load(file)
    for run in report["benchmarks"]:
        parts = run["name"].split("/")
        family = parts[0]
        size = next((int(p) for p in parts[1:] if p.isdigit()), None)
        if run.get("error_occurred"):
            failures.append("%s: %s" % (run["name"], run.get("error_message", "")))
            continue
        counters = {k: v for k, v in run.items() if isinstance(v, (int, float)) and k not in (
            "family_index", "per_family_instance_index", "repetitions", "repetition_index", "threads",
            "iterations", "real_time", "cpu_time", "items_per_second")}
        headline = families.get(family, ("", "", ""))
        value = counters.get(headline[0]) if headline[0] else None
        rows.append((family, size, headline, value, counters))
        if value is not None and size is not None:
            series.setdefault(family, []).append((size, value))

known = set(f for f, *_ in rows)
missing = [f for f in families if f not in known]
with open(os.path.join(folder, "results.md"), "w") as out:
    out.write("| benchmark | N | judged by | value | goal | other figures |\n|---|---|---|---|---|---|\n")
    for family, size, (counter, meaning, goal), value, counters in rows:
        others = ", ".join("%s %.3g" % (k, v) for k, v in sorted(counters.items()) if k != counter)
        out.write("| %s | %s | %s | %s | %s | %s |\n" % (
            family, "" if size is None else size, meaning or counter, "" if value is None else "%.3g" % value,
            goal, others))

for family, points in series.items():
    points.sort()
    if len(set(size for size, _ in points)) < 2:
        continue   # nothing to plot against N
    data = os.path.join(folder, family + ".dat")
    with open(data, "w") as file:
        for size, value in points:
            file.write("%d %g\n" % (size, value))
    counter, meaning, goal = families[family]
    script = """set terminal png size 800,500
set output '%s'
set title "%s"
set xlabel "N"
set ylabel "%s"
set logscale x
set grid
set key off
plot '%s' using 1:2 with linespoints pointtype 7
""" % (os.path.join(folder, family + ".png"), family + (" (goal " + goal + ")" if goal else ""), meaning, data)
    subprocess.run(["gnuplot"], input=script.encode(), check=True)
    os.remove(data)

print("report: %s/results.md (%d figures)" % (folder, len(rows)))
if missing:
    failures.append("no figures from " + ", ".join(missing))
if failures:
    print("bench-report: " + "; ".join(failures), file=sys.stderr)
    sys.exit(1)
PYTHON
