#!/usr/bin/env bash
# Builds the benchmarks with the release preset, runs them and writes the
# summary table into README.md between the bench markers.
#   scripts/bench.sh            run and update README.md
#   scripts/bench.sh --print    run and only print the table
#   scripts/bench.sh --quick    a short run without the databases of 1,000,000
#                               entries, to try the script: prints the table
#                               (those rows "not measured"), README untouched
# On a quiet two-core machine the runs take about 11 minutes after the build
# (a first release build adds some minutes); the script says what each
# program took, the table what the whole run took. The start-up measures run under Xvfb on Qt's X11 platform,
# each run ending once its first frame is on the X server; so does the month
# view with and without a screen reader's listener, on an accessibility bus
# (AT-SPI) of the script's own; the others run offscreen. A row whose
# benchmark is not built yet, or whose bus cannot start, says so instead of
# a figure.
set -euo pipefail
mode="${1:-}"
case "$mode" in
  "" | --print | --quick) ;;
  *) echo "usage: $0 [--print|--quick]" >&2; exit 2 ;;
esac
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
began=$SECONDS

bash scripts/setup.sh --bench
command -v python3 >/dev/null || { echo "python3 fehlt" >&2; exit 1; }
cmake --preset release >/dev/null
cmake --build --preset release --parallel --target einsatzbuch app_refresh_bench \
  app_startup_probe app_startup_bench statement_bench store_bench backup_bench
built=$SECONDS
expected="etwa 11 Minuten"
[ "$mode" = --quick ] && expected="etwa 2 Minuten"
echo "bench.sh: gebaut in $((built - began)) s; die Messungen dauern $expected" >&2

out="$(mktemp -d)"
xvfb=""
bus_pids=()
# Stops the buses that the listener's measure started; the bus launcher's
# own dbus-daemon goes with it.
stop_a11y_bus() {
  for pid in "${bus_pids[@]}"; do
    kill $(pgrep -P "$pid") "$pid" 2>/dev/null || true
  done
  bus_pids=()
}
cleanup() {
  stop_a11y_bus
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$out"
}
trap cleanup EXIT
# An X server of its own, on the first free display number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" 2>"$out/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$out/display" ] && break
  sleep 0.1
done
[ -s "$out/display" ] || { echo "Xvfb startet nicht:" >&2; cat "$out/xvfb.log" >&2; exit 1; }
display=":$(head -n1 "$out/display")"
mkdir -m 700 "$out/runtime"
export XDG_RUNTIME_DIR="$out/runtime"

bin="build/release/bin"
export QT_QPA_PLATFORM=offscreen
# Runs one benchmark program into $out/<name>.json and says how long it took;
# with --quick, only what its quick filter (the first argument) selects, once
# or twice and briefly.
measure() {
  local name="$1" quick_filter="$2" started=$SECONDS
  shift 2
  local extra=()
  if [ "$mode" = --quick ]; then
    extra=(--benchmark_filter="$quick_filter" --benchmark_min_time=0.01 --benchmark_repetitions=2)
  fi
  echo "bench.sh: $name …" >&2
  "$@" "${extra[@]}" --benchmark_format=json >"$out/$name.json"
  echo "bench.sh: $name in $((SECONDS - started)) s" >&2
}
# The list's measures at 10,000 and 1,000,000 entries: five repetitions,
# as the scroll to the end at a million entries varies by a third from one
# run to the next on a shared machine.
measure refresh '^BM_[^m].*/(100?000|100|10000000)(/|$)' "$bin/app_refresh_bench" \
  --benchmark_filter=-month_view_ --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
mkdir "$out/places"
measure startup 'window|einsatzbuch|_100000_' \
  env DISPLAY="$display" QT_QPA_PLATFORM=xcb STARTUP_PLACES="$out/places" "$bin/app_startup_bench" \
  --benchmark_filter='window|einsatzbuch|_100000_|_1000000_' \
  --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
measure statement '/1000$|/30$' "$bin/statement_bench" \
  --benchmark_filter='/1000$|/30$|export_month/1000000$|csv_(all_entries|floor)/1000000$' \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
measure store 'months_.*/10000$' "$bin/store_bench" --benchmark_filter='months_' \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
measure backup 'plain_copy_checked/100000/|daily_copy/checked/entries:100000/' \
  "$bin/backup_bench" \
  --benchmark_filter='^(BM_plain_copy_checked/1000000|daily_copy/checked/entries:1000000/pages:256)/' \
  --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true

# The month view with a screen reader's listener on the accessibility bus
# and without. Qt's bridge turns on only with a bus, on xcb; it keeps sending
# what a listener asked for after the listener has gone, so each side runs
# in a process of its own, the two alternating, on the same bus. Without the
# bus's programs (at-spi2-core) or pyatspi the row stays unmeasured.
a11y_missing=""
for tool in dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd \
  /usr/bin/python3; do
  command -v "$tool" >/dev/null || a11y_missing+=" $tool"
done
if [ -z "$a11y_missing" ] && ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  a11y_missing=" pyatspi (python3-pyatspi)"
fi
# The address of the accessibility bus once its launcher has it, empty
# while it has none: asked only once the launcher owns its name, as a call
# to a name nobody owns would make dbus-daemon start a launcher of its own.
a11y_address() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true' ||
    return 0
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    2>/dev/null | sed -n 's/^ *string "\(.*\)"$/\1/p'
}
# Starts a session bus, the accessibility bus (enabled, as a running screen
# reader leaves it) and its registry; on failure, a11y_failure says why.
a11y_failure=""
start_a11y_bus() {
  dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" --print-address=1 \
    >"$out/dbus.address" 2>"$out/dbus.log" &
  bus_pids+=($!)
  for _ in $(seq 100); do [ -s "$out/dbus.address" ] && break; sleep 0.1; done
  [ -s "$out/dbus.address" ] || { a11y_failure="dbus-daemon startet nicht"; return 1; }
  export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$out/dbus.address")"
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$out/at-spi-bus.log" 2>&1 &
  bus_pids+=($!)
  a11y=""
  for _ in $(seq 100); do a11y="$(a11y_address)"; [ -n "$a11y" ] && break; sleep 0.1; done
  [ -n "$a11y" ] || { a11y_failure="at-spi-bus-launcher gibt keinen Bus"; return 1; }
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
    variant:boolean:true >/dev/null
  AT_SPI_BUS_ADDRESS="$a11y" /usr/libexec/at-spi2-registryd >"$out/registry.log" 2>&1 &
  bus_pids+=($!)
  for _ in $(seq 100); do
    dbus-send --bus="$a11y" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.a11y.atspi.Registry 2>/dev/null |
      grep -q 'boolean true' && return 0
    sleep 0.1
  done
  a11y_failure="at-spi2-registryd startet nicht"
  return 1
}
started=$SECONDS
echo '{"benchmarks": []}' >"$out/listener.json"
# The session bus is the script's own while this measure runs, and only then.
outer_bus="${DBUS_SESSION_BUS_ADDRESS-}"
if [ -n "$a11y_missing" ]; then
  echo "bench.sh: kein AT-SPI-Bus, es fehlt:$a11y_missing; die Zeile mit dem Screenreader bleibt ohne Messung" >&2
elif ! start_a11y_bus; then
  echo "bench.sh: kein AT-SPI-Bus ($a11y_failure); die Zeile mit dem Screenreader bleibt ohne Messung" >&2
else
  rounds=5 listener_time=()
  [ "$mode" = --quick ] && rounds=2 listener_time=(--benchmark_min_time=0.1)
  echo "bench.sh: listener …" >&2
  for round in $(seq "$rounds"); do
    sides=(without with)
    [ $((round % 2)) = 0 ] && sides=(with without)
    for side in "${sides[@]}"; do
      DISPLAY="$display" QT_QPA_PLATFORM=xcb "$bin/app_refresh_bench" \
        --benchmark_filter="^BM_month_view_${side}_listener/100000" "${listener_time[@]}" \
        --benchmark_format=json >"$out/listener-$round-$side.json" ||
        echo "bench.sh: listener: Lauf $round ($side) fehlgeschlagen" >&2
    done
  done
  python3 - "$out" <<'PY'
import json, pathlib, sys
out = pathlib.Path(sys.argv[1])
runs = [b for f in sorted(out.glob("listener-*-*.json")) for b in json.loads(f.read_text())["benchmarks"]]
(out / "listener.json").write_text(json.dumps({"benchmarks": runs}))
PY
  echo "bench.sh: listener in $((SECONDS - started)) s" >&2
fi
stop_a11y_bus
if [ -n "$outer_bus" ]; then export DBUS_SESSION_BUS_ADDRESS="$outer_bus"; else unset DBUS_SESSION_BUS_ADDRESS; fi

# The same probe timed from outside: a second X client sees the damage of
# its window (bench/outside/first_frame.c, built apart from the project).
# The program starts where the start-up benchmark started it, on the small
# database with its home folder.
cc -O2 -o "$out/first_frame" bench/outside/first_frame.c -lxcb
started=$SECONDS
runs=20
[ "$mode" = --quick ] && runs=5
probe="$repo/$bin/app_startup_probe"
for what in text app; do
  for _ in $(seq "$runs"); do
    (cd "$out/places/klein" && DISPLAY="$display" QT_QPA_PLATFORM=xcb \
      HOME="$out/places/klein/home" "$out/first_frame" -t 20 -- "$probe" "$what")
  done >"$out/outside-$what.txt"
done
echo "bench.sh: outside in $((SECONDS - started)) s" >&2

python3 - "$out" "$mode" "$((SECONDS - began))" <<'PY'
import json, sys, pathlib, datetime, platform, statistics
out = pathlib.Path(sys.argv[1])
SCALE = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

def results(file):
    return json.loads((out / file).read_text())["benchmarks"]

def matches(b, name):
    # Google Benchmark appends /real_time, /min_time:... to a run's name.
    return b["run_name"] == name or b["run_name"].startswith(name + "/")

def runs(file, name, key="time"):
    """Each repetition of the benchmark `name`: its time in ms, or its
    counter `key` (already in ms); an empty list when it did not run. For
    the runs timed from outside, `name` is the probe's mode."""
    if file == "outside":
        return outside(name, key)
    return [b["real_time"] * SCALE[b["time_unit"]] if key == "time" else b[key]
            for b in results(file)
            if b.get("run_type") == "iteration" and not b.get("error_occurred") and matches(b, name)]

def timed(mode):
    """The runs of the probe in `mode` timed by bench/outside/first_frame,
    one line of name=value fields each."""
    return [dict(field.split("=", 1) for field in line.split())
            for line in (out / f"outside-{mode}.txt").read_text().splitlines()
            if line.startswith("frame_ms=")]

def outside(mode, key):
    return [float(run[key]) for run in timed(mode) if run.get(key, "none") != "none"]

def counter(file, name, key):
    for b in results(file):
        if b.get("aggregate_name") == "median" and key in b and matches(b, name):
            return b[key]
    return None

def figure(times):
    if not times:
        return "not measured"
    return f"{statistics.median(times):.1f} ms ({min(times):.1f}–{max(times):.1f})"

def side(entry):
    """A side of a row: (file, benchmark) or (file, benchmark, counter), or
    a list of such floors, of which the fastest counts."""
    if isinstance(entry, list):
        measured = [side(one) for one in entry]
        return min(measured, key=lambda m: statistics.median(m[0]) if m[0] else float("inf"))
    return runs(*entry), entry[1] + (f" ({entry[2]})" if len(entry) > 2 else "")

def table(rows, beside):
    lines = [f"| measure | Einsatzbuch | runs | {beside} | {beside} time | runs | ratio | goal |",
             "| --- | ---: | ---: | --- | ---: | ---: | ---: | ---: |"]
    for name, ours_spec, other_name, other_spec, goal in rows:
        (ours, ours_name), (other, other_name_run) = side(ours_spec), side(other_spec)
        if isinstance(other_spec, list) and other:
            other_name = f"{other_name} (here `{other_name_run}`)"
        if ours and other:
            ratio = f"{statistics.median(ours) / statistics.median(other):.2f}×"
        else:
            missing = " and ".join(n for n, t in ((ours_name, ours), (other_name_run, other)) if not t)
            ratio = f"— (no run of {missing})"
        lines.append(f"| {name} | {figure(ours)} | {len(ours)} | {other_name} | "
                     f"{figure(other)} | {len(other)} | {ratio} | {goal} |")
    return lines

# Each row: measure, (results file, our benchmark[, counter]), what it stands
# beside, (results file, its benchmark[, counter]), the goal for the ratio.
bare_rows = "the same rows by the bare indexed query (sqlite3 C API, each column read in its own type)"
floors = []
for n, label in ((10000, "10,000"), (1000000, "1,000,000")):
    floors += [
        (f"Month view refresh (\"Aktueller Monat\"), {label} entries",
         ("refresh.json", f"BM_refresh_month/{n}"), bare_rows, ("refresh.json", f"BM_bare_month/{n}"), ""),
        (f"Year view refresh (\"Jahr 2025\", a fifth of the entries), {label} entries",
         ("refresh.json", f"BM_refresh_year/{n}"), bare_rows, ("refresh.json", f"BM_bare_year/{n}"), ""),
        (f"\"Alle anzeigen\" refresh (first page and exact total), {label} entries",
         ("refresh.json", f"BM_refresh_all/{n}"),
         "bare first page through the index and SQLite's total()",
         ("refresh.json", f"BM_bare_first_page_and_sum/{n}"), ""),
        (f"Save in the month view, {label} entries", ("refresh.json", f"BM_save_month/{n}"),
         "bare insert that returns the stored row, the one row the program reads back",
         ("refresh.json", f"BM_bare_save/{n}"), ""),
        (f"Save in \"Alle anzeigen\", {label} entries", ("refresh.json", f"BM_save_all/{n}"),
         "bare insert that returns the stored row, the one row the program reads back",
         ("refresh.json", f"BM_bare_save/{n}"), ""),
        (f"The drop-down's months with entries, {label} entries",
         ("store.json", f"BM_months_with_entries/{n}"),
         "one step through the index per month (SQLite, no odd dates)",
         ("store.json", f"BM_months_bare_indexed/{n}"), ""),
    ]
for n, label, goal in ((100000, "100,000", ""), (1000000, "1,000,000", "≤ 1.5×")):
    floors.append(
        (f"\"Alle anzeigen\" scrolled to its end, {label} entries",
         ("refresh.json", f"BM_scroll_to_end/{n}"),
         "the faster of two bare reads of all rows in the list's order: through the index, "
         "or sorted by SQLite in one pass over the table",
         [("refresh.json", f"BM_bare_all/{n}"), ("refresh.json", f"BM_bare_all_sorted/{n}")], goal))
floors += [
    ("CSV of all entries, 1,000,000 entries", ("statement.json", "csv_all_entries/1000000"),
     "the same bytes from SQLite's sorted pass, written through a buffer of the same size, fsync, rename",
     ("statement.json", "csv_floor/1000000"), "≤ 1.2×"),
    ("Start-up to the first frame on the X server", ("startup.json", "BM_startup_einsatzbuch"),
     "bare QMainWindow, to its first frame on the X server",
     ("startup.json", "BM_startup_bare_window"), ""),
    ("Start-up, beside a window that shows text", ("startup.json", "BM_startup_einsatzbuch"),
     "QMainWindow with one label (pays the font set-up)",
     ("startup.json", "BM_startup_text_window"), ""),
    ("Later start, 1,000,000 entries", ("startup.json", "BM_startup_1000000_later_start"),
     "QMainWindow with one label", ("startup.json", "BM_startup_text_window"), ""),
    ("First start of the day, 1,000,000 entries (the copy begins 250 ms after the first frame)",
     ("startup.json", "BM_startup_1000000_first_start"),
     "QMainWindow with one label", ("startup.json", "BM_startup_text_window"), ""),
    ("Statement of 1,000 entries", ("statement.json", "write_statement/1000"),
     "bare QPdfWriter, the same strings at fixed places, each shaped once",
     ("statement.json", "bare_pdf_writer/1000"), ""),
    ("The day's copy (checked, flushed, renamed), 1,000,000 entries",
     ("backup.json", "daily_copy/checked/entries:1000000/pages:256"),
     "the file copied by the kernel (copy_file_range) under a read lock, the same "
     "quick_check, fsync, rename", ("backup.json", "BM_plain_copy_checked/1000000"), ""),
]
pairs = [
    ("Start-up, first of the day (makes the day's copy), 100,000 entries",
     ("startup.json", "BM_startup_100000_first_start"),
     "a later start of the same day (the copy is in place)",
     ("startup.json", "BM_startup_100000_later_start"), ""),
    ("Closing the window at the first frame of the day's first start (before its copy "
     "begins), 1,000,000 entries, to the program's end",
     ("startup.json", "BM_startup_1000000_first_start_to_end"),
     "the same at a later start of the day (no copy)",
     ("startup.json", "BM_startup_1000000_later_start_to_end"), "≤ 1.2×"),
    ("A key typed in the form while the day's copy runs, 1,000,000 entries, mean",
     ("refresh.json", "BM_typing_while_copying/1000000"), "the same without the copy",
     ("refresh.json", "BM_typing/1000000"), "≤ 1.2×"),
    ("The same, the slow end: the 99th percentile of a run's keys",
     ("refresh.json", "BM_typing_while_copying/1000000", "p99_ms"),
     "the same without the copy", ("refresh.json", "BM_typing/1000000", "p99_ms"), "≤ 1.2×"),
    ("The same, the slowest key of a run",
     ("refresh.json", "BM_typing_while_copying/1000000", "max_ms"),
     "the same without the copy", ("refresh.json", "BM_typing/1000000", "max_ms"), ""),
    ("Month view refresh with a screen reader's listener on the bus, 100,000 entries",
     ("listener.json", "BM_month_view_with_listener/100000"), "the same without a listener",
     ("listener.json", "BM_month_view_without_listener/100000"), "≤ 1.1×"),
    ("The same, the processor time of the program's threads",
     ("listener.json", "BM_month_view_with_listener/100000", "cpu_time"), "the same without a listener",
     ("listener.json", "BM_month_view_without_listener/100000", "cpu_time"), ""),
    ("Repaint of the list with a 10 MB activity", ("refresh.json", "BM_paint_activity/10000000"),
     "the same with a 100-character activity", ("refresh.json", "BM_paint_activity/100"), ""),
    ("Export of a 30-entry month, 1,000,000 entries", ("statement.json", "export_month/1000000"),
     "writing the same statement alone", ("statement.json", "write_statement/30"), ""),
]
ended = "the same run's end as bench/outside/first_frame.c sees it"
seen = "its first frame as a second X client sees it (DAMAGE, bench/outside/first_frame.c)"
checks = []
for what, mode, ours in (("Start-up", "app", "BM_startup_einsatzbuch"),
                         ("Start-up of the window with one label", "text", "BM_startup_text_window")):
    checks += [
        (f"{what}, the probe's whole run (it ends once the X server has its first frame)",
         ("startup.json", ours), ended, ("outside", mode, "end_ms"), ""),
        (f"{what}, the same", ("startup.json", ours), seen, ("outside", mode, "frame_ms"), ""),
    ]

lines = [
    f"Release build, {platform.machine()}, {datetime.date.today().isoformat()} "
    "(`scripts/bench.sh`). Times: lower is better. Each figure is the median of the runs "
    "counted beside it, with the fastest and the slowest run in brackets; each run is the "
    "mean of as many repetitions of the work as fill its minimum time (for the keys' slow end, "
    "that of the run's keys). The ratio is the median of Einsatzbuch divided by the median "
    "beside it: 1.00× means as fast, 2.00× twice as long.",
    "",
    "Beside a floor, the least work that gives the same result without our code around it:",
    "",
    *table(floors, "floor"),
    "",
    "The program beside itself, the second the same work without what the row names:",
    "",
    *table(pairs, "beside"),
    "",
    "The start-up probe checked from outside: the probe's runs as the benchmark times them beside "
    "the same runs timed by a second X client, which sees each run's first frame a little before "
    "its end:",
    "",
    *table(checks, "outside"),
]
every = timed("app") + timed("text")
framed = [t for t in every if "none" not in (t.get("frame_ms", "none"), t.get("end_ms", "none"))
          and float(t["frame_ms"]) <= float(t["end_ms"])]
lines += ["", f"Of {len(every)} runs of the probe timed from outside, {len(framed)} had their "
          "frame on the X server before they ended."]
first = runs("startup.json", "BM_startup_100000_first_start")
later = runs("startup.json", "BM_startup_100000_later_start")
if first and later:
    lines.append(f"The day's copy adds {statistics.median(first) - statistics.median(later):.1f} ms "
                 "to the first start of a day at 100,000 entries (goal: at most 50 ms); later "
                 "starts that day only find the copy in place.")
per_entry = counter("refresh.json", "BM_scroll_to_end/100000", "bytes_per_entry")
if per_entry is not None:
    lines.append(f"Memory: {per_entry:.0f} bytes of heap per listed entry with all 100,000 "
                 "entries of \"Alle anzeigen\" fetched (the heap with the list scrolled to its "
                 "end less the heap with the list empty; goal: at most 104, the figure of the "
                 "list read whole).")
paint_heap = counter("refresh.json", "BM_paint_activity/10000000", "heap_growth_mb")
if paint_heap is not None:
    lines.append(f"Painting the 10 MB activity grows the heap by at most {paint_heap:.1f} MB over "
                 "the repaints (goal: within twice the text's size).")
minutes, seconds = divmod(int(sys.argv[3]), 60)
lines.append(f"The whole run, build included, took {minutes} min {seconds} s.")
table_text = "\n".join(lines)
print(table_text)
if sys.argv[2] not in ("--print", "--quick"):
    readme = pathlib.Path("README.md")
    text = readme.read_text()
    begin, end = "<!-- bench:begin -->", "<!-- bench:end -->"
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    readme.write_text(f"{head}{begin}\n{table_text}\n{end}{tail}")
PY
