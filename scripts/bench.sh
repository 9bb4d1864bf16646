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
  app_startup_bench statement_bench store_bench backup_bench

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
bin="build/release/bin"
export QT_QPA_PLATFORM=offscreen
# The list's measures at 10,000 and 1,000,000 entries: few repetitions, as
# each run at a million entries takes a while on a shared machine.
"$bin/app_refresh_bench" \
  --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$out/refresh.json"
"$bin/app_startup_bench" --benchmark_filter='window|einsatzbuch|100000|1000000' \
  --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$out/startup.json"
"$bin/statement_bench" --benchmark_filter='/1000$|/30$|export_month/1000000' \
  --benchmark_repetitions=5 --benchmark_format=json >"$out/statement.json"
"$bin/store_bench" --benchmark_filter='months_' \
  --benchmark_repetitions=5 --benchmark_format=json >"$out/store.json"
"$bin/backup_bench" --benchmark_filter='(plain_copy_fsync|daily_copy/checked)/1000000' \
  --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$out/backup.json"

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
rows = []
for n, label in ((10000, "10,000"), (1000000, "1,000,000")):
    rows += [
        (f"Month view refresh (\"Aktueller Monat\"), {label} entries", "refresh.json",
         f"BM_refresh_month/{n}",
         "the bare indexed query of the same rows (sqlite3 C API)", f"BM_bare_month/{n}"),
        (f"Year view refresh (\"Jahr 2025\", a fifth of the entries), {label} entries",
         "refresh.json", f"BM_refresh_year/{n}",
         "the bare indexed query of the same rows (sqlite3 C API)", f"BM_bare_year/{n}"),
        (f"\"Alle anzeigen\" refresh (first page and exact total), {label} entries",
         "refresh.json", f"BM_refresh_all/{n}",
         "bare first page through the index and SQLite's total()",
         f"BM_bare_first_page_and_sum/{n}"),
        (f"Save in the month view, {label} entries", "refresh.json", f"BM_save_month/{n}",
         "bare insert, then the month's rows", f"BM_bare_insert_and_month/{n}"),
        (f"Save in \"Alle anzeigen\", {label} entries", "refresh.json", f"BM_save_all/{n}",
         "bare insert, then the first page", f"BM_bare_insert_and_first_page/{n}"),
        (f"The drop-down's months with entries, {label} entries", "store.json",
         f"BM_months_with_entries/{n}",
         "one step through the index per month (SQLite, no odd dates)",
         f"BM_months_bare_indexed/{n}"),
    ]
rows += [
    ("\"Alle anzeigen\" scrolled to its end, 100,000 entries", "refresh.json",
     "BM_scroll_to_end/100000", "the bare ordered scan of all rows", "BM_bare_all/100000"),
    ("Repaint of the list with a 10 MB activity", "refresh.json",
     "BM_paint_activity/10000000", "the same with a 100-character activity",
     "BM_paint_activity/100"),
    ("Start-up to the first painted window", "startup.json", "BM_startup_einsatzbuch",
     "bare QMainWindow", "BM_startup_bare_window"),
    ("Start-up, beside a window that shows text", "startup.json", "BM_startup_einsatzbuch",
     "QMainWindow with one label (pays the font set-up)", "BM_startup_text_window"),
    ("Later start, 1,000,000 entries", "startup.json", "BM_startup_1000000_later_start",
     "QMainWindow with one label", "BM_startup_text_window"),
    ("First start of the day, 1,000,000 entries (the copy runs after the first paint)",
     "startup.json", "BM_startup_1000000_first_start",
     "QMainWindow with one label", "BM_startup_text_window"),
    ("Start-up, first of the day (makes the day's backup), 100,000 entries", "startup.json",
     "BM_startup_100000_first_start",
     "a later start of the same day (the backup is in place)", "BM_startup_100000_later_start"),
    ("Statement of 1,000 entries", "statement.json", "write_statement/1000",
     "bare QPdfWriter, same strings at fixed places", "bare_pdf_writer/1000"),
    ("Export of a 30-entry month, 1,000,000 entries", "statement.json",
     "export_month/1000000", "writing the same statement alone", "write_statement/30"),
    ("The day's copy (checked, flushed, renamed), 1,000,000 entries", "backup.json",
     "daily_copy/checked/1000000", "plain copy of the file (copy_file_range) + fsync",
     "BM_plain_copy_fsync/1000000"),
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
per_entry = counter("refresh.json", "BM_scroll_to_end/100000", "bytes_per_entry")
paint_heap = counter("refresh.json", "BM_paint_activity/10000000", "heap_growth_mb")
lines += [
    "",
    f"The day's backup adds {backup:.1f} ms to the first start of a day at 100,000 entries "
    "(goal: at most 50 ms); later starts that day only find the copy in place.",
    f"Memory: {per_entry:.0f} bytes of heap per listed entry with all 100,000 entries of "
    "\"Alle anzeigen\" fetched (the heap with the list scrolled to its end less the heap with "
    "the list empty; goal: at most 104, the figure of the list read whole).",
    f"Painting the 10 MB activity grows the heap by at most {paint_heap:.1f} MB over the "
    "repaints (goal: within twice the text's size).",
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
