#!/usr/bin/python3
"""The whole job under the real Orca screen reader, keys only, and what Orca said.

    scripts/orca_scenario.py [--exe PROGRAM] [--work DIR] [--load N] [--orca-tool DIR]

A first start (name and club), the Tab round, entries with errors, the list,
editing, deleting, undo and redo, the menus (F10, Shift+F10, the Menu key),
older months, the month's PDF (also a failed one and an empty month), the year
statement, the CSV file, the status bar read by Orca, the profile dialogs
(cancelled, and Ctrl+Q in them) and, with N busy loops running beside it (2 by
default), keypad Enter and Insert+keypad Enter pressed in every field, on every
button and in the list: the database, the statements' folder and the viewer's
calls must stay as they were.

It drives Orca through orca_session.py, the Orca tool of the project's shared
tools (found in a folder shared/tools/orca above the checkout, or given with
--orca-tool or EINSATZBUCH_ORCA_TOOL). Without it, or without Orca, it says so
and exits with 77 (skipped). The program's clock stands at 2026-12-14 10:00
(libfaketime, package faketime). WORK (default build/orca/<time>) keeps
transcript.md, checks.md (what was checked, and every message heard with its
length as espeak-ng speaks it), orca-debug.log, the database and home/.

Exit status: 0 when every check passed, 1 when one failed, 77 when skipped.
"""
import argparse
import datetime
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import time
import wave

sys.dont_write_bytecode = True
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIP = 77
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
CLOCK = "2026-12-14 10:00:00"
NAME, CLUB = "Erika Muster", "TSV Beispielstadt 1890"
# The longest a message may take at espeak-ng's default rate (Orca's default).
MESSAGE_SECONDS = 6.0

OKULAR = """#!/bin/sh
# Stand-in for okular: records its arguments and opens nothing.
printf '%s\\n' "$*" >> "$(dirname "$0")/../okular-calls.txt"
"""


def find_orca_tool(given):
    candidates = [given, os.environ.get("EINSATZBUCH_ORCA_TOOL")]
    folder = REPO
    while True:
        candidates.append(os.path.join(folder, "shared", "tools", "orca"))
        parent = os.path.dirname(folder)
        if parent == folder:
            break
        folder = parent
    for candidate in candidates:
        if candidate and os.path.isfile(os.path.join(candidate, "orca_session.py")):
            return candidate
    return None


def spoken_seconds(text):
    """How long espeak-ng's German voice takes for `text` at its default rate."""
    with tempfile.NamedTemporaryFile(suffix=".wav") as out:
        subprocess.run(["espeak-ng", "-v", "de", "-w", out.name, "--", text], check=True,
                       capture_output=True)
        with wave.open(out.name) as w:
            return w.getnframes() / w.getframerate()


class Scenario:
    def __init__(self, session, work, load):
        self.s = session
        self.work = work
        self.load = load
        self.db = os.path.join(work, "ehrenamt_daten.db")
        self.failures = []
        self.notes = []
        self.keypad_presses = 0
        self.messages = []     # (step label, utterance) of every message heard
        self.expected = []     # (step, needles, absent) checked at the end

    # -------------------------------------------------------------- helpers
    def step(self, label, keys=(), text=None, **kw):
        st = self.s.step(label, keys=keys, text=text, **kw)
        return st

    def check(self, ok, what):
        (self.notes if ok else self.failures).append(what)
        return ok

    def expect(self, st, *needles, absent=()):
        """Checked at the end: Orca may still be speaking a step's words when the next begins,
        so a step's words are looked for in it and the step after it."""
        self.expected.append((st, needles, absent))

    def check_expected(self):
        for st, needles, absent in self.expected:
            later = self.s.steps[st.number] if st.number < len(self.s.steps) else None
            text = st.text + " " + (later.text if later else "")
            for needle in needles:
                self.check(needle in text, f"#{st.number} {st.label}: says „{needle}“")
            for needle in absent:
                self.check(needle not in st.text,
                           f"#{st.number} {st.label}: does not say „{needle}“")

    def once(self, st, value):
        """`value` is said at most once in this step (a focus move reads each value once)."""
        count = st.text.count(value)
        self.check(count <= 1, f"#{st.number} {st.label}: „{value}“ said {count} times")

    def snapshot(self):
        """The database's rows and the files the program wrote, to compare."""
        rows = []
        if os.path.exists(self.db):
            with sqlite3.connect(f"file:{self.db}?mode=ro", uri=True) as db:
                for table in ("arbeitseinsaetze", "einstellungen"):
                    rows.append(db.execute(f"SELECT * FROM {table} ORDER BY 1").fetchall())
            # A write of the same values leaves the rows as they were but
            # counts in the header's file change counter (bytes 24..27) and
            # the file's time.
            with open(self.db, "rb") as f:
                rows.append(int.from_bytes(f.read(28)[24:28], "big"))
            rows.append(os.stat(self.db).st_mtime_ns)
        files = []
        home = os.path.join(self.work, "home", "Einsatzbelege")
        for folder, _, names in os.walk(home):
            if "Sicherungen" in folder:
                continue
            for name in names:
                path = os.path.join(folder, name)
                st = os.stat(path)
                files.append((os.path.relpath(path, home), st.st_size, st.st_mtime_ns))
        calls = os.path.join(self.work, "okular-calls.txt")
        viewer = open(calls).read() if os.path.exists(calls) else ""
        return rows, sorted(files), viewer

    def entries(self):
        with sqlite3.connect(f"file:{self.db}?mode=ro", uri=True) as db:
            return db.execute("SELECT datum, taetigkeit, stunden FROM arbeitseinsaetze "
                              "ORDER BY id").fetchall()

    def keypad(self, where):
        """Keypad Enter, then Insert+keypad Enter, where the focus is."""
        self.step(f"KP_Enter ({where})", keys=["KP_Enter"])
        self.step(f"Insert+KP_Enter ({where})", keys=["Insert+KP_Enter"])
        self.keypad_presses += 2

    # -------------------------------------------------------------- the job
    def first_start(self, start):
        self.check("Dein Name" in start.text, "start: the name dialog is heard")
        self.step("type the name", text=NAME)
        self.step("Return: the club dialog", keys=["Return"])
        self.step("type the club", text=CLUB)
        st = self.step("Return: the main window", keys=["Return"], quiet=2.5)
        self.expect(st, NAME, "Datum")
        self.once(st, "2026-12-14")

    def tab_round(self):
        for control, value in (("Tätigkeit", None), ("Stunden", None), ("Speichern", None),
                               ("Zeitraum", "Aktueller Monat"), ("PDF Export", None),
                               ("Profil bearbeiten", None), ("list", None), ("Datum", "2026-12-14")):
            st = self.step(f"Tab ({control})", keys=["Tab"])
            if value:
                self.once(st, value)
        st = self.step("Tab (Tätigkeit)", keys=["Tab"])

    def entries_with_errors(self):
        self.step("type an activity", text="Platzpflege")
        self.step("Tab (Stunden)", keys=["Tab"])
        st = self.step("Return with empty hours: the error box", keys=["Return"], quiet=2.0)
        self.expect(st, "Daten prüfen!")
        st = self.step("Return: the box closes", keys=["Return"], quiet=2.5)
        self.expect(st, "Keine Stunden eingegeben")
        self.step("type wrong hours", text="2h")
        self.step("Return: the error box again", keys=["Return"], quiet=2.0)
        st = self.step("Escape: the box closes", keys=["Escape"], quiet=2.5)
        self.expect(st, "keine Zahl")
        self.step("select the hours", keys=["ctrl+a"])
        self.step("type the hours", text="2,5")
        st = self.step("Return: save", keys=["Return"], quiet=2.0)
        self.expect(st, "Gespeichert", "Gesamt", absent=("Mittelpunkt", "·"))
        self.step("type a second activity", text="Jugendtraining")
        self.step("Tab (Stunden)", keys=["Tab"])
        self.step("type the hours", text="1,5")
        st = self.step("Return: save", keys=["Return"], quiet=2.0)
        self.expect(st, "Gesamt")
        # An older month: the date typed over.
        self.step("Shift+Tab (Datum)", keys=["shift+Tab"])
        self.step("select the date", keys=["ctrl+a"])
        self.step("type an October date", text="2026-10-05")
        self.step("Tab (Tätigkeit)", keys=["Tab"])
        self.step("type an activity", text="Vorstandssitzung")
        self.step("Tab (Stunden)", keys=["Tab"])
        self.step("type the hours", text="2")
        st = self.step("Return: save (not listed)", keys=["Return"], quiet=2.0)
        self.expect(st, "nicht in der Liste")
        # Back to today for the next entries.
        self.step("Shift+Tab ×2 (Datum)", keys=["shift+Tab", "shift+Tab"])
        self.step("select the date", keys=["ctrl+a"])
        self.step("type today's date", text="2026-12-14")
        self.step("Tab (Tätigkeit)", keys=["Tab"])

    def to_list(self):
        """From Tätigkeit to the list: Stunden, Speichern, Zeitraum, PDF, Profil, list."""
        return self.step("Tab ×6 (into the list)", keys=["Tab"] * 6, quiet=3.0)

    def list_edit_delete_undo(self):
        st = self.to_list()
        self.expect(st, "Einträge")
        st = self.step("Down in the list", keys=["Down"])
        self.expect(st, "Stunden", absent=("Eintrag bearbeiten", "Eintrag löschen"))
        st = self.step("Up in the list", keys=["Up"])
        self.expect(st, "Stunden", absent=("Eintrag bearbeiten", "Eintrag löschen"))
        st = self.step("Right ×3: the edit button's cell", keys=["Right"] * 3)
        self.expect(st, "Eintrag bearbeiten")
        self.step("Left ×3: the date's cell", keys=["Left"] * 3)
        st = self.step("Shift+F10: the row's menu", keys=["shift+F10"], quiet=1.5)
        self.expect(st, "Eintrag Menü, Bearbeiten, F2")
        st = self.step("Down: Löschen", keys=["Down"])
        self.expect(st, "Löschen, Entfernen")
        self.step("Escape: the menu closes", keys=["Escape"])
        st = self.step("Menu key: the row's menu", keys=["Menu"], quiet=1.5)
        self.expect(st, "Eintrag")
        self.step("Escape: the menu closes", keys=["Escape"])
        st = self.step("F2: load the row", keys=["F2"], quiet=2.0)
        self.expect(st, "Bearbeiten", "Eingabetaste speichert", absent=("Return",))
        st = self.step("Escape: cancel editing", keys=["Escape"], quiet=2.0)
        self.expect(st, "abgebrochen")
        st = self.to_list()
        st = self.step("F2: load the row again", keys=["F2"], quiet=2.0)
        self.step("Tab (Stunden)", keys=["Tab"])
        self.once(self.s.steps[-1], "1,5")
        self.step("select the hours", keys=["ctrl+a"])
        self.step("type new hours", text="3")
        st = self.step("Return: update", keys=["Return"], quiet=2.0)
        self.expect(st, "Geändert", "Gesamt")
        self.to_list()
        self.step("question: Delete", keys=["Delete"], quiet=2.0)
        st = self.step("J: delete", keys=["j"], quiet=2.5)
        self.expect(st, "Gelöscht", "Gesamt", "Steuerung Z", absent=("Strg",))
        st = self.step("Ctrl+Z: undo", keys=["ctrl+z"], quiet=2.0)
        self.expect(st, "Rückgängig", "Gesamt")
        st = self.step("Ctrl+Shift+Z: redo", keys=["ctrl+shift+z"], quiet=2.0)
        self.expect(st, "Wiederholt", "Gesamt")

    def menus(self):
        # The focus is in the list; nothing is left to redo.
        st = self.step("F10: the menu bar", keys=["F10"], quiet=1.5)
        self.expect(st, "Datei")
        st = self.step("Down: the first item", keys=["Down"])
        self.expect(st, "PDF Export")
        st = self.step("Up: Beenden", keys=["Up"])
        self.expect(st, "Beenden", "Steuerung Q")
        st = self.step("Right: Bearbeiten", keys=["Right"], quiet=1.5)
        self.expect(st, "Bearbeiten", "Rückgängig", "Steuerung Z")
        st = self.step("Down: Wiederholen", keys=["Down"])
        self.expect(st, "Wiederholen")
        self.check("nicht verfügbar" in st.text or "ausgegraut" in st.text,
                   f"#{st.number} {st.label}: heard as unavailable")
        self.step("Escape: the menu closes", keys=["Escape"])
        self.step("Escape: the menu bar is left", keys=["Escape"], quiet=1.5)
        st = self.step("Shift+Tab ×7 (Datum)", keys=["shift+Tab"] * 7)
        st = self.step("Menu key in a field: the field's menu", keys=["Menu"], quiet=1.5)
        self.expect(st, "Datum Menü", "Steuerung")
        self.step("Escape: the menu closes", keys=["Escape"])

    def periods_and_exports(self):
        # The focus is in Datum; Zeitraum comes after Tätigkeit, Stunden and Speichern.
        st = self.step("Tab ×4 (Zeitraum)", keys=["Tab"] * 4)
        st = self.step("KP_Enter: where am I on the drop-down", keys=["KP_Enter"], quiet=1.5)
        self.expect(st, "Aktueller Monat", absent=("Herunter",))
        self.keypad_presses += 1
        st = self.step("Down: Letzter Monat", keys=["Down"], quiet=2.0)
        self.expect(st, "Keine Einträge im November 2026")
        st = self.step("Down: Oktober 2026", keys=["Down"], quiet=2.0)
        self.expect(st, "Oktober 2026", "Gesamt")
        self.step("Up ×2: Aktueller Monat", keys=["Up", "Up"], quiet=2.0)
        st = self.step("Tab (PDF Export)", keys=["Tab"])
        st = self.step("Space: export", keys=["space"], quiet=2.0)
        self.expect(st, "PDF für Dezember 2026 geschrieben", absent=(self.work,))
        st = self.step("Alt+D, J: year statement", keys=["alt+d", "j"], quiet=2.0)
        self.expect(st, "Jahresnachweis 2026 geschrieben", absent=(self.work,))
        st = self.step("Orca: the status bar (Insert+KP_Enter twice)",
                       keys=["Insert+KP_Enter", "Insert+KP_Enter"], key_delay=0.2, quiet=1.5)
        self.keypad_presses += 2
        self.expect(st, "Jahresnachweis 2026 geschrieben", absent=("Standardknopf", self.work))
        st = self.step("Alt+D, C: CSV", keys=["alt+d", "c"], quiet=2.0)
        self.expect(st, "CSV", absent=(self.work,))
        # A month without entries, then a month with a date no statement prints.
        self.step("Shift+Tab (Zeitraum)", keys=["shift+Tab"])
        self.step("Down: Letzter Monat", keys=["Down"], quiet=2.0)
        self.step("Tab (PDF Export)", keys=["Tab"])
        st = self.step("Space: export of an empty month", keys=["space"], quiet=2.0)
        self.expect(st, "Keine Daten gefunden.")
        st = self.step("Return: the box closes", keys=["Return"], quiet=2.5)
        self.expect(st, "November 2026")
        self.step("Shift+Tab (Zeitraum)", keys=["shift+Tab"])
        self.step("Up: Aktueller Monat", keys=["Up"], quiet=2.0)
        # The year's folder made a file: the export cannot write.
        year = os.path.join(self.work, "home", "Einsatzbelege", "2026")
        os.rename(year, year + ".weg")
        open(year, "w").close()
        self.step("Tab (PDF Export)", keys=["Tab"])
        st = self.step("Space: export fails", keys=["space"], quiet=2.0)
        self.expect(st, "nicht geschrieben", absent=(self.work,))
        os.remove(year)
        os.rename(year + ".weg", year)
        st = self.step("Space: export again", keys=["space"], quiet=2.0)
        self.expect(st, "geschrieben")

    def keypad_enter_everywhere(self):
        """Keypad Enter and Insert+keypad Enter on every control, under load: nothing changes."""
        hogs = [subprocess.Popen(["yes"], stdout=subprocess.DEVNULL) for _ in range(self.load)]
        first = len(self.s.steps)
        try:
            # The focus is on the export button; Shift+Tab ×5 to Datum.
            self.step("Shift+Tab ×5 (Datum)", keys=["shift+Tab"] * 5)
            before = self.snapshot()
            for round_ in (1, 2, 3):
                for where, key in (("Datum", None), ("Tätigkeit", "Tab"), ("Stunden", "Tab"),
                                   ("Speichern", "Tab"), ("Zeitraum", "Tab"), ("PDF Export", "Tab"),
                                   ("Profil bearbeiten", "Tab"), ("list", "Tab")):
                    if key:
                        self.step(f"Tab ({where})", keys=[key])
                    self.keypad(f"{where}, round {round_}")
                if round_ < 3:
                    self.step("Tab (Datum)", keys=["Tab"])
            # Editing: the loaded entry in the form (the focus is in the list).
            self.step("F2: load the row", keys=["F2"], quiet=2.0)
            for where in ("Tätigkeit", "Stunden", "Update"):
                self.keypad(f"{where}, editing")
                self.step("Tab", keys=["Tab"])
            self.step("Shift+Tab ×4 (Datum)", keys=["shift+Tab"] * 4)
            self.keypad("Datum, editing")
            self.step("Escape: cancel editing", keys=["Escape"], quiet=2.0)
            after = self.snapshot()
        finally:
            for hog in hogs:
                hog.terminate()
                hog.wait()
        self.check(before[0] == after[0],
                   f"keypad: the database is unchanged after {self.keypad_presses} presses "
                   f"under load ({self.load} busy loops)")
        self.check(before[1] == after[1], "keypad: no statement or CSV file written")
        self.check(before[2] == after[2], "keypad: the viewer was not called")
        if before[0] != after[0]:
            self.notes.append(f"keypad: before {before[0]}, after {after[0]}")
        # Nothing acted: no message and no dialog came from a keypad key.
        for st in self.s.steps[first:]:
            if "KP_Enter" in " ".join(st.sent):
                acted = [u for u in st.speech if u.startswith(MESSAGE_MARK) or "Dialog" in u]
                self.check(not acted, f"#{st.number} {st.label}: nothing acted ({acted})")

    def profile_and_quit(self):
        # From Datum: Shift+Tab to the list, again to Profil bearbeiten.
        self.step("Shift+Tab ×2 (Profil bearbeiten)", keys=["shift+Tab"] * 2)
        st = self.step("Space: the name dialog", keys=["space"], quiet=2.0)
        self.expect(st, "Dein Name")
        self.step("KP_Enter in the name dialog", keys=["KP_Enter"])
        self.keypad_presses += 1
        st = self.step("Escape: the club dialog all the same", keys=["Escape"], quiet=2.0)
        self.expect(st, "Dein Verein")
        st = self.step("Escape: nothing changed", keys=["Escape"], quiet=2.5)
        self.expect(st, "Profil nicht geändert", absent=("müssen beide",))
        st = self.step("Space: the name dialog again", keys=["space"], quiet=2.0)
        self.step("Ctrl+Q in the dialog: quit", keys=["ctrl+q"], quiet=2.0)
        for _ in range(30):
            if not self.s.program_running:
                break
            time.sleep(0.2)
        self.check(not self.s.program_running, "Ctrl+Q in a profile dialog quits the program")

    def whole_transcript(self):
        home = os.path.join(self.work, "home")
        for st in self.s.steps:
            self.messages += [(f"#{st.number} {st.label}", u) for u in st.speech
                              if u.startswith(MESSAGE_MARK)]
            for u in st.speech:
                self.check("·" not in u and "Mittelpunkt" not in u,
                           f"#{st.number} {st.label}: no „·“ in „{u}“")
                self.check(home not in u, f"#{st.number} {st.label}: no path in „{u}“")
                self.check("Strg" not in u, f"#{st.number} {st.label}: no „Strg“ in „{u}“")


# Orca 43 speaks a notification (the program's messages) as its role name
# followed by the message.
MESSAGE_MARK = "Benachrichtigung "


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--exe", default=os.path.join(REPO, "build", "dev", "bin", "einsatzbuch"))
    ap.add_argument("--work", help="an empty or new folder for the run (default build/orca/<time>)")
    ap.add_argument("--load", type=int, default=2, help="busy loops beside the keypad checks")
    ap.add_argument("--orca-tool", help="the folder of orca_session.py")
    a = ap.parse_args()

    tool = find_orca_tool(a.orca_tool)
    if not tool:
        print("orca scenario skipped: orca_session.py not found (set EINSATZBUCH_ORCA_TOOL)",
              file=sys.stderr)
        return SKIP
    sys.path.insert(0, tool)
    from orca_session import OrcaSession, OrcaSessionError

    exe = os.path.abspath(a.exe)
    if not os.access(exe, os.X_OK):
        print(f"not an executable: {exe} (build it first)", file=sys.stderr)
        return 2
    work = os.path.abspath(a.work or os.path.join(
        REPO, "build", "orca", datetime.datetime.now().strftime("%Y%m%d-%H%M%S")))
    if os.path.exists(work) and os.listdir(work):
        print(f"{work} is not empty", file=sys.stderr)
        return 2
    for sub in ("bin", "home"):
        os.makedirs(os.path.join(work, sub), exist_ok=True)
    with open(os.path.join(work, "bin", "okular"), "w") as f:
        f.write(OKULAR)
    os.chmod(os.path.join(work, "bin", "okular"), 0o755)
    env = {"HOME": os.path.join(work, "home"),
           "PATH": os.path.join(work, "bin") + ":" + os.environ.get("PATH", "/usr/bin:/bin")}
    if os.path.exists(FAKETIME):
        env.update(LD_PRELOAD=FAKETIME, FAKETIME="@" + CLOCK)
    else:
        print("libfaketime missing (package faketime): the dates are today's", file=sys.stderr)

    try:
        with OrcaSession() as s:
            sc = Scenario(s, work, a.load)
            start = s.start_program([exe], env=env, cwd=work)
            if not start.speech:
                print("Orca said nothing at the start; the program said:\n" + s.program_output,
                      file=sys.stderr)
                return 1
            try:
                sc.first_start(start)
                sc.tab_round()
                sc.entries_with_errors()
                sc.list_edit_delete_undo()
                sc.menus()
                sc.periods_and_exports()
                sc.keypad_enter_everywhere()
                sc.profile_and_quit()
            finally:
                s.save_orca_log(os.path.join(work, "orca-debug.log"))
                s.transcript(os.path.join(work, "transcript.md"), title="Einsatzbuch under Orca")
            sc.check_expected()
            sc.whole_transcript()
    except OrcaSessionError as e:
        print(f"orca scenario skipped: {e}", file=sys.stderr)
        return SKIP

    lines = ["# Checks", ""]
    lines += [f"- FAILED: {f}" for f in sc.failures]
    lines += [f"- ok: {n}" for n in sc.notes]
    lines += ["", f"Keypad presses (KP_Enter, Insert+KP_Enter): {sc.keypad_presses}", "",
              "# Messages heard", "",
              f"Seconds as espeak-ng -v de speaks them at its default rate: the message, and "
              f"in brackets with Orca's „{MESSAGE_MARK.strip()}“ before it.", "",
              "| step | message | seconds |", "|---|---|---:|"]
    longest = 0.0
    for label, utterance in sc.messages:
        message = utterance[len(MESSAGE_MARK):].rstrip(".")
        seconds = spoken_seconds(message)
        longest = max(longest, seconds)
        if seconds >= MESSAGE_SECONDS:
            sc.failures.append(f"{label}: {seconds:.1f} s for „{message}“")
        lines.append(f"| {label} | {message} | {seconds:.1f} ({spoken_seconds(utterance):.1f}) |")
    with open(os.path.join(work, "checks.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print(f"transcript: {work}/transcript.md; checks and message lengths: {work}/checks.md")
    print(f"keypad presses: {sc.keypad_presses}; longest message: {longest:.1f} s")
    for failure in sc.failures:
        print(f"FAILED: {failure}")
    print("orca scenario: " + ("passed" if not sc.failures else f"{len(sc.failures)} checks failed"))
    return 1 if sc.failures else 0


if __name__ == "__main__":
    sys.exit(main())
