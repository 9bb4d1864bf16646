/*
 * Tests of the main window's entry form: how typed dates and hours are read or refused, what
 * reaches the database, and what the form, save button, status line and focus show afterwards.
 * FormTest opens the window, usually after storing a profile, fills the three fields with fill and
 * reads them back with form_of, so each step compares whole Form values. The fixture's dialogs
 * object records error boxes and questions, and its answer_yes decides every confirmation. The
 * tests check and clear these records between saves. Store and list failures are forced through a
 * second SQLite connection that locks the database or renames the table, the latter from the
 * clock's on_read hook.
 */
#include "app/dark_mode.h"
#include "app/date_input.h"
#include "app/period.h"
#include "store/sqlite.h"
#include "tests/app/app_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <bit>
#include <cmath>
#include <utility>

namespace testing_app {
namespace {

using app::EntryModel;

// The three field texts in form order. The defaulted == compares all three, and << prints them as
// [date|activity|hours], so a failed comparison shows which field differs.
struct Form {
    QString datum, taetigkeit, stunden;
    friend bool operator==(const Form&, const Form&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Form& f) {
        return out << '[' << f.datum.toStdString() << '|' << f.taetigkeit.toStdString() << '|'
                   << f.stunden.toStdString() << ']';
    }
};

class FormTest : public AppTest {
protected:
    // Today defaults to 15 March 2025. The profile is stored before open so the window starts
    // ready to take entries.
    app::App& open_with_profile(QDate today = QDate(2025, 3, 15)) {
        store_profile();
        return open(today);
    }
    static void fill(app::App& window, const Form& form) {
        window.ent_date->setText(form.datum);
        window.ent_task->setText(form.taetigkeit);
        window.ent_hours->setText(form.stunden);
    }
    static Form form_of(const app::App& window) {
        return {window.ent_date->text(), window.ent_task->text(), window.ent_hours->text()};
    }
    // The new-entry look means no entry is loaded and the save button reads Speichern on green
    // #2ecc71. A loaded entry shows Update on orange instead.
    static bool in_new_entry_look(const app::App& window) {
        return !window.edit_id && window.btn_save->text() == "Speichern" &&
               fill_of(window.btn_save) == QColor("#2ecc71");
    }
    // Reads straight from the database rather than the window's list, so a test sees what was
    // committed even when the list could not be rebuilt.
    std::vector<core::Arbeitseinsatz> stored() const { return db().list_entries(); }
    // The box, with the reason under its text.
    void expect_error_box(const QString& reason = {}) {
        // Each refused save must raise exactly one box. The clear at the end lets the next check
        // in the same test count only its own box. With no reason given, only a non-empty detail
        // is required.
        ASSERT_EQ(dialogs->errors.size(), 1u);
        EXPECT_EQ(dialogs->errors[0].title, "Fehler");
        EXPECT_EQ(dialogs->errors[0].text, "Daten prüfen!");
        EXPECT_FALSE(dialogs->errors[0].detail.isEmpty());
        if (!reason.isEmpty()) {
            EXPECT_EQ(dialogs->errors[0].detail, reason);
        }
        dialogs->errors.clear();
    }
};

// Each typed hours text is either stored exactly or refused with the error box. Point or comma
// decimals, signs, surrounding spaces and exponents are read. Thousands separators, inner spaces,
// units, inf, nan and an out-of-range number are refused.
TEST_F(FormTest, HoursAreReadOrRefused) {
    struct Case {
        const char* typed;
        std::optional<double> stored; // nullopt: the error box
    };
    // 400 nines lie far above the largest double, about 1.8e308, so they cannot be read as a
    // finite number.
    const std::string nines(400, '9');
    const Case cases[] = {
        {"2", 2.0},          {"1.5", 1.5},     {"1,5", 1.5},  {"5,", 5.0},
        {",5", 0.5},         {"-1,5", -1.5},   {"+2", 2.0},   {"  2  ", 2.0},
        {"0", 0.0},          {"1e-05", 1e-05}, {"", {}},      {"   ", {}},
        {",", {}},           {"1.234,5", {}},  {"1,2,3", {}}, {"1 5", {}},
        {"- 1", {}},         {"2h", {}},       {"inf", {}},   {"nan", {}},
        {nines.c_str(), {}},
    };
    auto& window = open_with_profile();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed: \"") + c.typed + '"');
        const Form typed{"2025-03-10", "Training", QString::fromUtf8(c.typed)};
        fill(window, typed);
        const auto before = stored().size();
        window.save();
        if (c.stored) {
            EXPECT_TRUE(dialogs->errors.empty());
            const auto entries = stored();
            ASSERT_EQ(entries.size(), before + 1);
            // Comparing bit patterns demands the very double that was typed, so 1e-05 must not
            // come back as a neighbouring value.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(entries.back().stunden),
                      std::bit_cast<std::uint64_t>(*c.stored));
            // A stored entry keeps the date in the form and empties activity and hours.
            EXPECT_EQ(form_of(window), (Form{"2025-03-10", "", ""}));
            // Each accepted case starts the next one from an empty table, so entries.back() is
            // always that case's row.
            QFile::remove(db_file());
            db().init_db();
        } else {
            // Only blank input has a fixed reason. For example, "   " trims to empty and gives
            // "Keine Stunden eingegeben", while "2h" only needs some detail here; its own text is
            // checked after the loop.
            expect_error_box(QString(c.typed).trimmed().isEmpty()
                                 ? QString("Keine Stunden eingegeben")
                                 : QString());
            EXPECT_EQ(stored().size(), before);
            EXPECT_EQ(form_of(window), typed);
            // A refused hours text leaves all three fields as typed and puts the focus on the
            // hours field.
            EXPECT_EQ(window.focusWidget(), window.ent_hours) << "the field at fault";
        }
        EXPECT_TRUE(in_new_entry_look(window));
    }
    fill(window, {"2025-03-10", "Training", "2h"});
    window.save();
    expect_error_box("Stunden „2h“ sind keine Zahl");
}

// read_date is tested without a window. ISO dates with or without leading zeros and German
// day.month.year with a two- or four-digit year are taken, with surrounding spaces ignored.
// Anything else gives a reason naming what is wrong.
TEST(ReadDate, TheFormsOfADayAreReadAndEverythingElseSaysWhy) {
    struct Case {
        QString typed;
        QString iso;    // empty: refused
        QString reason; // the part after the dash, or the whole when it has none
    };
    // Reason tail for texts that are not in either date form, shared by many cases.
    const QString expected = "erwartet wird etwa 05.03.2026 oder 2026-03-05";
    const QString day_only = "nur den Tag eingeben, ohne Uhrzeit oder Text";
    const Case cases[] = {
        {"2026-03-05", "2026-03-05", {}},
        {"2026-3-5", "2026-03-05", {}},
        {"05.03.2026", "2026-03-05", {}},
        {"5.3.2026", "2026-03-05", {}},
        {"5.3.26", "2026-03-05", {}}, // a two-digit year is one of 2000 to 2099
        {"31.12.99", "2099-12-31", {}},
        {"01.01.00", "2000-01-01", {}},
        {"  29.02.2024 ", "2024-02-29", {}},
        {"2026-02-30", {}, "der Februar 2026 hat 28 Tage"},
        {"29.2.2025", {}, "der Februar 2025 hat 28 Tage"},
        {"31.04.2026", {}, "der April 2026 hat 30 Tage"},
        {"2026-13-01", {}, "einen 13. Monat gibt es nicht"},
        {"2026-00-10", {}, "einen 0. Monat gibt es nicht"},
        {"00.03.2026", {}, "einen Tag 0 gibt es nicht"},
        {"2026-12-05 10:00", {}, day_only},
        {"2026-12-05T10:00", {}, day_only},
        {"5.3.2026 abends", {}, day_only},
        {"heute", {}, expected},
        {"2024", {}, expected},
        {"5.3.", {}, expected},
        {"5.3.202", {}, expected},
        {"5.3.20261", {}, expected},
        {"2026/03/05", {}, expected},
        {"20260305", {}, expected},
        {QString::fromUtf8("٥.٣.٢٠٢٦"), {}, expected}, // digits of another script
        {"", {}, "Kein Datum eingegeben"},
        {"   ", {}, "Kein Datum eingegeben"},
    };
    // Blank input gives the bare reason. Any other refusal is "Kein gültiges Datum: „trimmed text“
    // — " followed by the case's tail, e.g. "2026-02-30" gives "… „2026-02-30“ — der Februar 2026
    // hat 28 Tage".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const app::DateInput read = app::read_date(c.typed);
        EXPECT_EQ(read.iso, c.iso);
        if (c.iso.isEmpty() && c.reason.startsWith("Kein"))
            EXPECT_EQ(read.reason, c.reason);
        else if (c.iso.isEmpty())
            EXPECT_EQ(read.reason, "Kein gültiges Datum: „" + c.typed.trimmed() + "“ — " + c.reason);
        else
            EXPECT_TRUE(read.reason.isEmpty());
    }
    // A long text is quoted cut short.
    const QString long_text = "2026-03-05" + QString(5000, QChar('x'));
    // The 5010-character text starts with a valid day, so its tail is day_only. The quote is cut
    // with an ellipsis, keeping the whole reason under 120 characters.
    const QString reason = app::read_date(long_text).reason;
    EXPECT_LT(reason.size(), 120);
    EXPECT_TRUE(reason.startsWith("Kein gültiges Datum: „2026-03-05xx")) << reason.toStdString();
    EXPECT_TRUE(reason.contains("…“ — " + day_only)) << reason.toStdString();
}

// A German date lands in its month as the plain day; a refused one stores
// nothing, says why, and leaves the date field marked and focused.
TEST_F(FormTest, DatesAreStoredAsTheDayOrRefusedWithTheReason) {
    auto& window = open_with_profile();
    // "5.3.25" must be stored as 2025-03-05. The form then shows that stored ISO form, not what
    // was typed.
    fill(window, {"5.3.25", "Training", "2"});
    window.save();
    EXPECT_TRUE(dialogs->errors.empty());
    EXPECT_EQ(column(EntryModel::datum_column), QStringList{"2025-03-05"});
    // The status line gives the date in German order, the hours with two decimals and the new
    // total.
    EXPECT_EQ(window.lbl_status->text(),
              "Gespeichert: 05.03.2025 · Training · 2.00 h — Gesamtstunden: 2.00 h");
    EXPECT_EQ(form_of(window), (Form{"2025-03-05", "", ""})) << "the day as it was stored";

    // 2025 is no leap year, so 29 February is refused with the month's day count.
    const Form impossible{"2025-02-29", "Training", "1"};
    fill(window, impossible);
    window.save();
    const QString reason = "Kein gültiges Datum: „2025-02-29“ — der Februar 2025 hat 28 Tage";
    expect_error_box(reason);
    EXPECT_EQ(window.lbl_status->text(), "Nicht gespeichert: " + reason);
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(form_of(window), impossible);
    EXPECT_EQ(window.focusWidget(), window.ent_date);
    // The refused date field is marked, and the mark goes as soon as its text changes, before any
    // further save.
    EXPECT_TRUE(window.ent_date->property(app::warning_property).toBool());
    window.ent_date->setText("28.02.2025");
    EXPECT_FALSE(window.ent_date->property(app::warning_property).toBool());
    window.save();
    EXPECT_TRUE(dialogs->errors.empty());
    EXPECT_EQ(stored().size(), 2u);
}

// Entries of an older file keep their odd dates until they are changed in
// the form, which takes only a real day: a German one is stored as the day.
TEST_F(FormTest, AnOddStoredDateIsKeptUntilAnUpdateMendsIt) {
    store_profile();
    // Rows inserted directly skip the form's reading, so a German date and an impossible day are
    // stored as written.
    db().insert_entry("15.03.2025", "deutsch", 1.0);
    db().insert_entry("2025-02-30", "kein Tag", 1.0);
    auto& window = open_with_profile();
    // Showing all periods lists both rows whatever the period filter would pick.
    window.findChild<QComboBox*>("period")->setCurrentText(app::alle_anzeigen);
    EXPECT_EQ(column(EntryModel::datum_column), (QStringList{"2025-02-30", "15.03.2025"}));

    // Saving the impossible day unchanged is refused like typed input, and the entry stays loaded
    // so it can be corrected.
    window.edit(window.entries().row(0));
    window.save();
    expect_error_box("Kein gültiges Datum: „2025-02-30“ — der Februar 2025 hat 28 Tage");
    EXPECT_TRUE(window.edit_id.has_value()) << "still loaded, to be mended";
    window.cancel_edit();

    // The German date is a real day, so updating it rewrites it in ISO form, 2025-03-15.
    window.edit(window.entries().row(1));
    window.save();
    EXPECT_TRUE(dialogs->errors.empty());
    EXPECT_EQ(column(EntryModel::datum_column), (QStringList{"2025-03-15", "2025-02-30"}));
}

// Above a day's 24 hours the save asks once; no stores nothing and leaves
// the hours to correct. Zero and negative hours are never asked about.
TEST_F(FormTest, MoreThanADaysHoursAreSavedOnlyWhenConfirmed) {
    struct Case {
        const char* typed;
        // A null question means the save stores without asking.
        const char* question; // nullptr: none
    };
    auto& window = open_with_profile();
    // 24 hours is still allowed; only more is asked about. The question writes the hours with a
    // decimal comma, so 1e3 reads 1000 and 24,5 stays 24,5.
    for (const Case& c : {Case{"24", nullptr}, Case{"24,5", "24,5 Stunden an einem Tag speichern?"},
                          Case{"1e3", "1000 Stunden an einem Tag speichern?"},
                          Case{"-30", nullptr}, Case{"0", nullptr}}) {
        // Every case runs with no and then yes. Unasked cases store on both runs, and 1e3's yes
        // run leaves the 1000-hour entry used below.
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.typed) + (yes ? " yes" : " no"));
            dialogs->questions.clear();
            dialogs->answer_yes = yes;
            const Form typed{"2025-03-10", "Turnier", c.typed};
            fill(window, typed);
            const auto before = stored().size();
            window.save();
            EXPECT_TRUE(dialogs->errors.empty());
            if (!c.question) {
                EXPECT_TRUE(dialogs->questions.empty());
                EXPECT_EQ(stored().size(), before + 1);
                continue;
            }
            ASSERT_EQ(dialogs->questions.size(), 1u);
            EXPECT_EQ(dialogs->questions[0].title, "Speichern");
            EXPECT_EQ(dialogs->questions[0].text, c.question);
            // No stores nothing, keeps the typed form and returns the focus to the hours.
            EXPECT_EQ(stored().size(), before + (yes ? 1 : 0));
            if (!yes) {
                EXPECT_EQ(form_of(window), typed);
                EXPECT_EQ(window.focusWidget(), window.ent_hours);
            }
        }
    }
    // Loaded and saved with its hours unchanged, an entry is not asked about again.
    dialogs->answer_yes = true;
    dialogs->questions.clear();
    // Finds the 1000-hour entry in the list. If it is missing, the failure is recorded and an
    // empty entry is returned so the test can go on.
    const auto thousand = [&] {
        for (int row = 0; row < window.entries().rowCount(); ++row)
            if (window.entries().row(row).stunden == 1000.0)
                return window.entries().row(row);
        ADD_FAILURE() << "no entry of 1000 hours";
        return core::Arbeitseinsatz{};
    };
    window.edit(thousand());
    // Loaded hours are shown in their shortest exact form, "1000.0".
    ASSERT_EQ(window.ent_hours->text(), "1000.0");
    window.save();
    EXPECT_TRUE(dialogs->questions.empty());
    window.edit(thousand());
    // Changed hours are asked about again, even though 30 is below the 1000 already confirmed.
    window.ent_hours->setText("30");
    window.save();
    EXPECT_EQ(dialogs->questions.size(), 1u);
}

TEST_F(FormTest, SavedEntryIsListedAndTheFormIsReadyForTheNext) {
    auto& window = open_with_profile();
    fill(window, {"2025-03-10", "Platzwart", "1,5"});
    window.save();
    EXPECT_EQ(column(EntryModel::stunden_column), QStringList{"1.50"});
    EXPECT_EQ(window.lbl_total->text(), "Gesamtstunden: 1.50 h");
    EXPECT_EQ(form_of(window), (Form{"2025-03-10", "", ""}));
    EXPECT_TRUE(in_new_entry_look(window));

    // The successful save emptied the hours, so saving again is refused.
    window.save(); // hours now empty
    expect_error_box();
    EXPECT_EQ(stored().size(), 1u);

    fill(window, {"", "", "2"}); // no date: refused
    window.save();
    expect_error_box("Kein Datum eingegeben");
    // An empty activity is accepted. Its row is listed first because 11 March is the newer date.
    fill(window, {"2025-03-11", "", "2"}); // an empty activity is stored
    window.save();
    EXPECT_TRUE(dialogs->errors.empty());
    EXPECT_EQ(column(EntryModel::taetigkeit_column), (QStringList{"", "Platzwart"}));
}

TEST_F(FormTest, LoadedEntryShowsItsHoursAndUpdateWritesItBackUnchanged) {
    struct Case {
        std::string datum;
        double hours;
        QString shown_date, shown_hours;
    };
    // Each case starts from a fresh database. The hours are shown with as many digits as reading
    // them back exactly needs, e.g. 1/3 as 0.3333333333333333 and 1e-05 as 1e-05.
    for (const Case& c : {Case{"2025-03-10", 2.0, "2025-03-10", "2.0"},
                          Case{"2025-03-11", 0.1, "2025-03-11", "0.1"},
                          Case{"2025-03-12", 1e-05, "2025-03-12", "1e-05"},
                          Case{"2025-03-13", 1.0 / 3.0, "2025-03-13", "0.3333333333333333"},
                          Case{"2024-02-29", -2.5, "2024-02-29", "-2.5"}}) {
        SCOPED_TRACE(c.shown_hours.toStdString());
        QFile::remove(db_file());
        store_profile();
        db().insert_entry(c.datum, "Kasse prüfen", c.hours);
        auto& window = open();
        window.findChild<QComboBox*>("period")->setCurrentText(app::alle_anzeigen);
        const core::Arbeitseinsatz before = window.entries().row(0);
        window.edit(before);
        EXPECT_EQ(window.edit_id, before.id);
        EXPECT_EQ(form_of(window), (Form{c.shown_date, "Kasse prüfen", c.shown_hours}));
        EXPECT_EQ(window.btn_save->text(), "Update");
        EXPECT_EQ(fill_of(window.btn_save), QColor("orange"));

        window.save();
        EXPECT_TRUE(dialogs->errors.empty());
        const auto after = stored();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].datum, before.datum);
        EXPECT_EQ(after[0].taetigkeit, before.taetigkeit);
        // An update with untouched fields writes back the identical double.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(after[0].stunden),
                  std::bit_cast<std::uint64_t>(c.hours));
        // After the update, the date field returns to its text from before the load, here the
        // 2025-03-15 it held on opening.
        EXPECT_EQ(window.ent_date->text(), "2025-03-15") << "the date from before the loading";
        EXPECT_TRUE(in_new_entry_look(window));
        close();
    }
}

// After an update the form is ready for the next new entry: its date is the
// one the field held before the entry was loaded, as after Escape.
TEST_F(FormTest, TheNextEntryAfterAnUpdateGetsTheDateFromBeforeTheLoading) {
    auto& window = open_with_a_and_b();
    window.ent_date->setText("10.3.2025");
    window.edit(window.entries().row(1)); // A, 1 March
    // Loading a second entry while one is loaded does not replace the remembered date.
    window.edit(window.entries().row(0)); // B, 2 March: the date from before A stays
    window.ent_hours->setText("4");
    window.save();
    // The remembered date comes back exactly as typed, "10.3.2025", not converted.
    EXPECT_EQ(form_of(window), (Form{"10.3.2025", "", ""}));

    fill(window, {window.ent_date->text(), "C", "1"});
    window.save();
    const auto rows = stored(); // newest date first
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].taetigkeit, "C");
    // The new entry C stores that German date as the ISO day.
    EXPECT_EQ(rows[0].datum, core::Datum{"2025-03-10"});
    EXPECT_EQ(rows[1].taetigkeit, "B");
    EXPECT_EQ(rows[1].datum, core::Datum{"2025-03-02"}) << "B keeps its own date";
}

TEST_F(FormTest, SaveChangesOnlyTheLastLoadedEntry) {
    auto& window = open_with_a_and_b();
    const auto b = window.entries().row(0);
    const auto a = window.entries().row(1);
    // Only the last loaded entry, B, is changed; A stays as it was.
    window.edit(a);
    window.edit(b);
    window.ent_task->setText("B geändert");
    window.save();
    EXPECT_EQ(column(EntryModel::taetigkeit_column), (QStringList{"B geändert", "A"}));
}

TEST_F(FormTest, DeleteAsksFirstAndLeavesTheFormAlone) {
    auto& window = open_with_a_and_b();
    const auto b = window.entries().row(0);
    const auto a = window.entries().row(1);
    window.edit(a);

    dialogs->answer_yes = false;
    // With no as the answer, nothing is deleted and the list is not read again.
    window.delete_(b.id);
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0].title, "Löschen");
    EXPECT_EQ(dialogs->questions[0].text, "Eintrag entfernen?");
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(clock->reads, 0) << "the list is not rebuilt";

    dialogs->answer_yes = true;
    window.delete_(b.id);
    EXPECT_EQ(column(EntryModel::taetigkeit_column), QStringList{"A"});
    // Deleting another entry keeps A loaded and the form in Update mode, so the later save updates
    // A.
    EXPECT_EQ(window.edit_id, a.id);
    EXPECT_EQ(window.btn_save->text(), "Update");

    window.ent_hours->setText("4");
    window.save();
    EXPECT_EQ(column(EntryModel::stunden_column), QStringList{"4.00"});
}

TEST_F(FormTest, SaveOfADeletedEntryKeepsTheTextsAsANewEntry) {
    store_profile();
    db().insert_entry("2025-03-01", "A", 1.0);
    auto& window = open();
    window.edit(window.entries().row(0));
    // The loaded entry itself is deleted while its texts stay in the form.
    window.delete_(window.entries().row(0).id);
    window.ent_task->setText("A neu");

    // The first save fails because the loaded entry is gone. The form switches to new-entry mode
    // and keeps the texts, so the second save stores them as a new entry.
    window.save();
    expect_error_box();
    EXPECT_TRUE(in_new_entry_look(window));
    EXPECT_EQ(form_of(window), (Form{"2025-03-01", "A neu", "1.0"}));
    EXPECT_TRUE(stored().empty());

    window.save();
    EXPECT_TRUE(dialogs->errors.empty());
    EXPECT_EQ(column(EntryModel::taetigkeit_column), QStringList{"A neu"});
}

TEST_F(FormTest, StoreFailureLeavesFormAndModeUnchanged) {
    store_profile();
    db().insert_entry("2025-03-01", "A", 1.0);
    auto& window = open(QDate(2025, 3, 15), {}, std::chrono::milliseconds(20));
    // Runs once in new-entry mode and once with the stored entry loaded.
    for (bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "edit mode" : "new-entry mode");
        if (editing)
            window.edit(window.entries().row(0));
        fill(window, {"2025-03-05", "Aufbau", "3"});
        const auto mode = window.edit_id;
        {
            // The block limits the exclusive lock of the second connection to the save itself.
            store::sql::Connection other(db().path(), 1000);
            other.exec("BEGIN EXCLUSIVE"); // another program holds the database
            window.save();
        }
        expect_error_box();
        // A failed store keeps the typed texts and the mode, and the stored row is untouched.
        EXPECT_EQ(form_of(window), (Form{"2025-03-05", "Aufbau", "3"}));
        EXPECT_EQ(window.edit_id, mode);
        ASSERT_EQ(stored().size(), 1u);
        EXPECT_EQ(stored()[0].taetigkeit, "A");
    }
}

TEST_F(FormTest, RebuildFailureAfterASaveIsReportedWithTheFormAlreadyReset) {
    auto& window = open_with_profile();
    fill(window, {"2025-03-05", "Aufbau", "3"});
    window.save();
    const QString total = window.lbl_total->text();

    fill(window, {"2025-03-06", "Abbau", "2"});
    // std::exchange returns false only on the first read, so the table is renamed once. Later
    // reads return at once.
    clock->on_read = [this, renamed = false]() mutable { // the list's reads find the table gone
        if (std::exchange(renamed, true))
            return;
        store::sql::Connection other(db().path(), 1000);
        other.exec("ALTER TABLE arbeitseinsaetze RENAME TO weg");
    };
    window.save();
    expect_error_box();
    // The entry was committed, so the form is already reset. The list, whose read failed, is
    // empty, and the total keeps its old text.
    EXPECT_EQ(form_of(window), (Form{"2025-03-06", "", ""}));
    EXPECT_TRUE(in_new_entry_look(window));
    EXPECT_EQ(window.lbl_total->text(), total);
    EXPECT_EQ(window.entries().rowCount(), 0);

    clock->on_read = nullptr;
    // Renaming the table back lets stored() read both committed entries.
    store::sql::Connection other(db().path(), 1000);
    other.exec("ALTER TABLE weg RENAME TO arbeitseinsaetze");
    EXPECT_EQ(stored().size(), 2u) << "the entry was committed before the rebuild";
}

// 100000-character texts pass through whole. The date and hours lose their trailing spaces, so
// they are read as 2025-03-05 and 1.0 hours, while the activity is kept unchanged.
TEST_F(FormTest, LongTextsAreStoredWhole) {
    auto& window = open_with_profile();
    const QString activity(100000, QChar(u'ä'));
    const QString date = "2025-03-05" + QString(99990, QChar(' '));
    fill(window, {date, activity, "1" + QString(99999, QChar(' '))});
    EXPECT_EQ(form_of(window), (Form{date, activity, "1" + QString(99999, QChar(' '))}));
    window.save();
    EXPECT_TRUE(dialogs->errors.empty());
    const std::vector<core::Arbeitseinsatz> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(QString::fromStdString(rows[0].taetigkeit), activity);
    EXPECT_EQ(QString::fromStdString(core::datum_text(rows[0].datum)), "2025-03-05");
    EXPECT_EQ(rows[0].stunden, 1.0);
}

} // namespace
} // namespace testing_app
