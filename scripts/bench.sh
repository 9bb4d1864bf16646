#!/usr/bin/env bash
# Builds the benchmarks with the release preset, runs them and writes the
# summary table into README.md between the bench markers.
#   scripts/bench.sh            run and update README.md
#   scripts/bench.sh --print    run and only print the table
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"

bash scripts/setup.sh
command -v python3 >/dev/null || { echo "python3 fehlt" >&2; exit 1; }
cmake --preset release >/dev/null
cmake --build --preset release --parallel --target einsatzbuch app_refresh_bench \
  app_startup_bench statement_bench

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
bin="build/release/bin"
export QT_QPA_PLATFORM=offscreen
"$bin/app_refresh_bench" --benchmark_filter='/100000' \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$out/refresh.json"
"$bin/app_startup_bench" --benchmark_filter='window|einsatzbuch|100000' \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$out/startup.json"
"$bin/statement_bench" --benchmark_filter='/1000$' \
  --benchmark_repetitions=5 --benchmark_format=json >"$out/statement.json"

python3 - "$out" "${1:-}" <<'PY'
import json, sys, pathlib, datetime, platform
out = pathlib.Path(sys.argv[1])

def median(file, name):
    data = json.loads((out / file).read_text())
    for b in data["benchmarks"]:
        run = b["run_name"]
        if b.get("aggregate_name") == "median" and (run == name or run.startswith(name + "/")):
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            return b["real_time"] * scale
    raise SystemExit(f"no result for {name} in {file}")

def counter(file, name, key):
    data = json.loads((out / file).read_text())
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median" and b["run_name"] == name and key in b:
            return b[key]
    raise SystemExit(f"no counter {key} for {name} in {file}")

# measure, results file, our benchmark, floor, its benchmark
rows = [
    ("List refresh, 100,000 entries (\"Alle anzeigen\")", "refresh.json",
     "BM_refresh_table/100000",
     "the same SELECT through the bare sqlite3 C API", "BM_bare_sql_fetch/100000"),
    ("List refresh, beside a connection opened as the store opens it", "refresh.json",
     "BM_refresh_table/100000",
     "the same, bare C API, connection with SQLITE_OPEN_NOMUTEX",
     "BM_bare_sql_fetch_nomutex/100000"),
    ("Start-up to the first painted window", "startup.json", "BM_startup_einsatzbuch",
     "bare QMainWindow", "BM_startup_bare_window"),
    ("Start-up, beside a window that shows text", "startup.json", "BM_startup_einsatzbuch",
     "QMainWindow with one label (pays the font set-up)", "BM_startup_text_window"),
    ("Start-up, first of the day (makes the day's backup), 100,000 entries", "startup.json",
     "BM_startup_100000_first_start",
     "a later start of the same day (the backup is in place)", "BM_startup_100000_later_start"),
    ("Statement of 1,000 entries", "statement.json", "write_statement/1000",
     "bare QPdfWriter, same strings at fixed places", "bare_pdf_writer/1000"),
]
lines = [
    f"Medians of repeated runs, release build, {platform.machine()}, "
    f"{datetime.date.today().isoformat()} (`scripts/bench.sh`).",
    "",
    "| measure | Einsatzbuch | floor | floor time | ratio |",
    "| --- | ---: | --- | ---: | ---: |",
]
for name, file, ours_run, floor_name, floor_run in rows:
    ours, floor = median(file, ours_run), median(file, floor_run)
    lines.append(f"| {name} | {ours:.1f} ms | {floor_name} | {floor:.1f} ms | {ours / floor:.2f}× |")
backup = (median("startup.json", "BM_startup_100000_first_start")
          - median("startup.json", "BM_startup_100000_later_start"))
per_entry = counter("refresh.json", "BM_refresh_table/100000", "bytes_per_entry")
faults = {run: counter("refresh.json", run + "/100000", "faults")
          for run in ("BM_refresh_table", "BM_bare_sql_fetch", "BM_bare_sql_fetch_nomutex")}
lines += [
    "",
    f"The day's backup adds {backup:.1f} ms to the first start of a day at 100,000 entries "
    "(goal: at most 50 ms); later starts that day only find the copy in place.",
    f"Memory: {per_entry:.0f} bytes of heap per listed entry with 100,000 entries listed "
    "(the heap with the full list shown less the heap with the list empty; goal: at most 500).",
    f"Page faults per list read: {faults['BM_refresh_table']:.0f} for the refresh, "
    f"{faults['BM_bare_sql_fetch']:.0f} and {faults['BM_bare_sql_fetch_nomutex']:.0f} for the "
    "two bare fetches. They follow the heap's state (whether SQLite's sort buffers come from "
    "fresh mappings) and move the floor by up to half; the runs are interleaved so that both "
    "sides see the same states.",
]
table = "\n".join(lines)
print(table)
if sys.argv[2] != "--print":
    readme = pathlib.Path("README.md")
    text = readme.read_text()
    begin, end = "<!-- bench:begin -->", "<!-- bench:end -->"
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    readme.write_text(f"{head}{begin}\n{table}\n{end}{tail}")
PY
