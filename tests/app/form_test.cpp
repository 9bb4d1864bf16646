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
    static bool in_new_entry_look(const app::App& window) {
        return !window.edit_id && window.btn_save->text() == "Speichern" &&
               fill_of(window.btn_save) == QColor("#2ecc71");
    }
    std::vector<store::Arbeitseinsatz> stored() const { return db().list_entries(); }
    void expect_error_box() {
        ASSERT_EQ(dialogs->errors.size(), 1u);
        EXPECT_EQ(dialogs->errors[0].title, "Fehler");
        EXPECT_EQ(dialogs->errors[0].text, "Daten prüfen!");
        dialogs->errors.clear();
    }
};

TEST_F(FormTest, HoursAreReadOrRefused) {
    struct Case {
        const char* typed;
        std::optional<double> stored; // nullopt: the error box
    };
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
            EXPECT_EQ(std::bit_cast<std::uint64_t>(entries.back().stunden),
                      std::bit_cast<std::uint64_t>(*c.stored));
            EXPECT_EQ(form_of(window), (Form{"2025-03-10", "", ""}));
            QFile::remove(db_file());
            db().init_db();
        } else {
            expect_error_box();
            EXPECT_EQ(stored().size(), before);
            EXPECT_EQ(form_of(window), typed);
        }
        EXPECT_TRUE(in_new_entry_look(window));
    }
}

TEST_F(FormTest, SavedEntryIsListedAndTheFormIsReadyForTheNext) {
    auto& window = open_with_profile();
    fill(window, {"2025-03-10", "Platzwart", "1,5"});
    window.save();
    EXPECT_EQ(column(EntryModel::stunden_column), QStringList{"1.50"});
    EXPECT_EQ(window.lbl_total->text(), "Gesamtstunden: 1.50 h");
    EXPECT_EQ(form_of(window), (Form{"2025-03-10", "", ""}));
    EXPECT_TRUE(in_new_entry_look(window));

    window.save(); // hours now empty
    expect_error_box();
    EXPECT_EQ(stored().size(), 1u);

    fill(window, {"", "", "2"}); // empty texts are stored; such a date is in no month
    window.save();
    EXPECT_TRUE(dialogs->errors.empty());
    EXPECT_EQ(column(EntryModel::datum_column), QStringList{"2025-03-10"});
    window.findChild<QComboBox*>("period")->setCurrentText(app::alle_anzeigen);
    EXPECT_EQ(column(EntryModel::datum_column), (QStringList{"2025-03-10", ""}));
}

TEST_F(FormTest, LoadedEntryShowsItsHoursAndUpdateWritesItBackUnchanged) {
    struct Case {
        std::string datum;
        double hours;
        QString shown_date, shown_hours;
    };
    for (const Case& c : {Case{"2025-03-10", 2.0, "2025-03-10", "2.0"},
                          Case{"2025-03-11", 0.1, "2025-03-11", "0.1"},
                          Case{"2025-03-12", 1e-05, "2025-03-12", "1e-05"},
                          Case{"2025-03-13", 1.0 / 3.0, "2025-03-13", "0.3333333333333333"},
                          Case{"2024", -2.5, "2024", "-2.5"}}) {
        SCOPED_TRACE(c.shown_hours.toStdString());
        QFile::remove(db_file());
        store_profile();
        db().insert_entry(c.datum, "Kasse prüfen", c.hours);
        auto& window = open();
        window.findChild<QComboBox*>("period")->setCurrentText(app::alle_anzeigen);
        const store::Arbeitseinsatz before = window.entries().row(0);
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
        EXPECT_EQ(std::bit_cast<std::uint64_t>(after[0].stunden),
                  std::bit_cast<std::uint64_t>(c.hours));
        EXPECT_EQ(window.ent_date->text(), c.shown_date);
        EXPECT_TRUE(in_new_entry_look(window));
        close();
    }
}

TEST_F(FormTest, SaveChangesOnlyTheLastLoadedEntry) {
    auto& window = open_with_a_and_b();
    const auto b = window.entries().row(0);
    const auto a = window.entries().row(1);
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
    window.delete_(b.id);
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0].title, "Löschen");
    EXPECT_EQ(dialogs->questions[0].text, "Eintrag entfernen?");
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(clock->reads, 0) << "the list is not rebuilt";

    dialogs->answer_yes = true;
    window.delete_(b.id);
    EXPECT_EQ(column(EntryModel::taetigkeit_column), QStringList{"A"});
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
    window.delete_(window.entries().row(0).id);
    window.ent_task->setText("A neu");

    window.save();
    EXPECT_TRUE(dialogs->errors.empty()) << "no box: the status line offers the new entry";
    EXPECT_EQ(window.lbl_status->text(),
              "Eintrag wurde inzwischen gelöscht — Return speichert ihn als neuen Eintrag");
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
    for (bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "edit mode" : "new-entry mode");
        if (editing)
            window.edit(window.entries().row(0));
        fill(window, {"2025-03-05", "Aufbau", "3"});
        const auto mode = window.edit_id;
        {
            store::sql::Connection other(db().path(), 1000);
            other.exec("BEGIN EXCLUSIVE"); // another program holds the database
            window.save();
        }
        expect_error_box();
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
    clock->on_read = [this, renamed = false]() mutable { // the list's reads find the table gone
        if (std::exchange(renamed, true))
            return;
        store::sql::Connection other(db().path(), 1000);
        other.exec("ALTER TABLE arbeitseinsaetze RENAME TO weg");
    };
    window.save();
    expect_error_box();
    EXPECT_EQ(form_of(window), (Form{"2025-03-06", "", ""}));
    EXPECT_TRUE(in_new_entry_look(window));
    EXPECT_EQ(window.lbl_total->text(), total);
    EXPECT_EQ(window.entries().rowCount(), 0);

    clock->on_read = nullptr;
    store::sql::Connection other(db().path(), 1000);
    other.exec("ALTER TABLE weg RENAME TO arbeitseinsaetze");
    EXPECT_EQ(stored().size(), 2u) << "the entry was committed before the rebuild";
}

TEST_F(FormTest, LongTextsAreStoredWhole) {
    auto& window = open_with_profile();
    const QString activity(100000, QChar(u'ä'));
    const QString date = "2025-03-05" + QString(99990, QChar(' '));
    fill(window, {date, activity, "1" + QString(99999, QChar(' '))});
    EXPECT_EQ(form_of(window), (Form{date, activity, "1" + QString(99999, QChar(' '))}));
    window.save();
    EXPECT_TRUE(dialogs->errors.empty());
    const std::vector<store::Arbeitseinsatz> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(QString::fromStdString(rows[0].taetigkeit), activity);
    EXPECT_EQ(QString::fromStdString(store::datum_text(rows[0].datum)), date);
    EXPECT_EQ(rows[0].stunden, 1.0);
}

} // namespace
} // namespace testing_app
