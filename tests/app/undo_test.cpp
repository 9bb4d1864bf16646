// Nothing lost: undo and redo of the window's saves, updates and deletes,
// also beside a second window on the same file.
#include "app/period.h"
#include "store/sqlite.h"
#include "tests/app/app_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QUndoStack>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>

namespace testing_app {
namespace {

// What the database holds, order-free, hours to the bit.
using Row = std::tuple<std::string, std::string, std::uint64_t>;
using Rows = std::vector<Row>;

Row row(const std::string& datum, const std::string& taetigkeit, double stunden) {
    return {datum, taetigkeit, std::bit_cast<std::uint64_t>(stunden)};
}

class UndoTest : public AppTest {
protected:
    Rows rows() const {
        Rows all;
        for (const core::Arbeitseinsatz& e : db().list_entries())
            all.push_back(row(core::datum_text(e.datum), e.taetigkeit, e.stunden));
        std::sort(all.begin(), all.end());
        return all;
    }
    static int row_of(app::App& window, const std::string& taetigkeit) {
        for (int r = 0; r < window.entries().rowCount(); ++r)
            if (window.entries().row(r).taetigkeit == taetigkeit)
                return r;
        return -1;
    }
    static std::int64_t id_of(app::App& window, const std::string& taetigkeit) {
        return window.entries().row(row_of(window, taetigkeit)).id;
    }
    static void load(app::App& window, const std::string& taetigkeit) {
        window.edit(window.entries().row(row_of(window, taetigkeit)));
    }
    static void remove(app::App& window, const std::string& taetigkeit) {
        window.delete_(id_of(window, taetigkeit));
    }
    static void change(app::App& window, const std::string& from, const QString& to) {
        load(window, from);
        window.ent_task->setText(to);
        window.save();
    }
    // Checks that the list shows what the database holds.
    void expect_list_follows(app::App& window) {
        EXPECT_EQ(window.entries().rowCount(), int(rows().size()));
    }
    // SQL from a second connection on the same file, as a second window writes.
    void from_elsewhere(const std::string& sql) const {
        store::sql::Connection other(db().path(), 1000);
        other.exec(sql.c_str());
    }
    // What the history offers, to see that it stays as it was.
    static std::tuple<int, int, QString, QString> history_of(app::App& window) {
        const QUndoStack& stack = window.history().stack();
        return {stack.count(), stack.index(), stack.undoText(), stack.redoText()};
    }

    const Row a = row("2025-03-01", "A", 1.0);
    const Row b = row("2025-03-02", "B", 0.1 + 0.2);
};

TEST_F(UndoTest, EachChangeIsUndoneAndRedone) {
    struct Case {
        const char* label;
        std::function<void(app::App&)> change;
        Rows after;
    };
    const Row c = row("2025-03-03", "C", 2.5);
    const Row b_changed = row("2025-03-04", "B neu", 0.75);
    const Case cases[] = {
        {"save",
         [](app::App& w) {
             w.ent_date->setText("2025-03-03");
             w.ent_task->setText("C");
             w.ent_hours->setText("2,5");
             w.save();
         },
         {a, b, c}},
        {"update",
         [](app::App& w) {
             load(w, "B");
             w.ent_date->setText("2025-03-04");
             w.ent_task->setText("B neu");
             w.ent_hours->setText("0.75");
             w.save();
         },
         {a, b_changed}},
        {"delete", [](app::App& w) { remove(w, "B"); }, {a}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        app::App& window = open_with_a_and_b();
        k.change(window);
        ASSERT_EQ(rows(), k.after);
        for (int round = 0; round < 2; ++round) {
            window.undo();
            EXPECT_EQ(rows(), (Rows{a, b}));
            expect_list_follows(window);
            window.redo();
            EXPECT_EQ(rows(), k.after);
            expect_list_follows(window);
        }
        EXPECT_EQ(dialogs->questions.size(), k.label == std::string("delete") ? 1u : 0u)
            << "only the delete itself asks";
        EXPECT_TRUE(dialogs->errors.empty());
        close();
        std::remove(db().path().c_str());
    }
}

// An entry that comes back keeps its id: a second window that still holds
// the id finds the same entry, and the list shows it at its old place.
TEST_F(UndoTest, AnUndoneDeleteBringsTheEntryBackUnderItsId) {
    app::App& window = open_with_a_and_b();
    const std::int64_t a_id = id_of(window, "A");
    const std::int64_t b_id = id_of(window, "B");
    const Row b_changed = row("2025-03-02", "B2", 0.1 + 0.2);
    remove(window, "A");
    change(window, "B", "B2");
    remove(window, "B2");
    ASSERT_EQ(rows(), Rows{});

    window.undo();
    EXPECT_EQ(rows(), Rows{b_changed});
    EXPECT_EQ(id_of(window, "B2"), b_id);
    window.undo(); // the update of that same entry
    EXPECT_EQ(rows(), Rows{b}) << "0.1 + 0.2 hours come back to the bit";
    window.undo();
    EXPECT_EQ(rows(), (Rows{a, b}));
    EXPECT_EQ(id_of(window, "A"), a_id);
    EXPECT_EQ(window.scroll->currentIndex().row(), row_of(window, "A")) << "the focus follows";
    EXPECT_EQ(window.lbl_status->text(),
              "Rückgängig gemacht: Löschen von 01.03.2025 · A · 1.00 h — Strg+Umschalt+Z "
              "wiederholt — Gesamtstunden: 1.30 h");

    window.redo();
    window.redo();
    EXPECT_EQ(rows(), Rows{b_changed});
    window.undo();
    window.undo();
    // An id once handed out is not handed out again, nor taken by a return.
    window.ent_task->setText("D");
    window.ent_hours->setText("1");
    window.save();
    EXPECT_EQ(id_of(window, "D"), b_id + 1);
    window.redo(); // a new change drops what could have been redone
    EXPECT_EQ(rows().size(), 3u);
}

// A second window (here a second connection) changes the entry that a step
// is about: the step writes nothing, says why, and stays where it is.
TEST_F(UndoTest, AChangeFromElsewhereIsNeverOverwritten) {
    struct Case {
        const char* label;
        bool update;       // the step: the update of B (else: the save of C)
        bool redo;         // the change comes between undo and redo
        const char* other; // what the second connection does to the entry ?1
        const char* said;
    };
    const char* changed = "Rückgängig nicht möglich: Eintrag wurde inzwischen geändert — ";
    const Case cases[] = {
        {"save, then its text changed", false, false,
         "UPDATE arbeitseinsaetze SET taetigkeit = 'von B' WHERE id = ?1", changed},
        {"update, then its text made a BLOB of the same bytes", true, false,
         "UPDATE arbeitseinsaetze SET taetigkeit = CAST(taetigkeit AS BLOB) WHERE id = ?1",
         changed},
        {"update, then removed", true, false, "DELETE FROM arbeitseinsaetze WHERE id = ?1",
         "Rückgängig nicht möglich: Eintrag wurde inzwischen gelöscht — "},
        {"save, removed and made anew under the same id", false, false,
         "DELETE FROM arbeitseinsaetze WHERE id = ?1; INSERT INTO arbeitseinsaetze "
         "VALUES (?1, '2025-03-15', 'C', 2)",
         changed},
        {"update undone, then changed before the redo", true, true,
         "UPDATE arbeitseinsaetze SET stunden = 4 WHERE id = ?1",
         "Wiederholen nicht möglich: Eintrag wurde inzwischen geändert — "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        app::App& window = open_with_a_and_b();
        std::int64_t id = 0;
        if (k.update) {
            id = id_of(window, "B");
            change(window, "B", "B2");
        } else {
            window.ent_task->setText("C");
            window.ent_hours->setText("1");
            window.save();
            id = id_of(window, "C");
        }
        if (k.redo)
            window.undo();
        std::string sql = k.other;
        for (std::size_t at; (at = sql.find("?1")) != std::string::npos;)
            sql.replace(at, 2, std::to_string(id));
        from_elsewhere(sql);
        const std::optional<core::StoredEntry> theirs = db().stored_entry(id);
        const Rows before = rows();
        const auto history = history_of(window);

        for (int press = 0; press < 2; ++press) {
            k.redo ? window.redo() : window.undo();
            EXPECT_EQ(db().stored_entry(id), theirs);
            EXPECT_EQ(rows(), before);
            EXPECT_EQ(history_of(window), history);
            EXPECT_TRUE(window.lbl_status->text().startsWith(QString::fromUtf8(k.said)))
                << window.lbl_status->text().toStdString();
        }
        close();
        std::remove(db().path().c_str());
    }
}

// Rows another program wrote with other storage classes come back exactly.
TEST_F(UndoTest, UndoRestoresTheStoredValuesWithTheirTypes) {
    for (const bool deleting : {true, false}) {
        SCOPED_TRACE(deleting ? "delete" : "update");
        store_profile();
        from_elsewhere("INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) "
                       "VALUES (2461024, x'506c61747a00ff', '1,5')");
        app::App& window = open();
        window.findChild<QComboBox*>("period")->setCurrentText(app::alle_anzeigen);
        ASSERT_EQ(window.entries().rowCount(), 1);
        const std::int64_t id = window.entries().row(0).id;
        const std::optional<core::StoredEntry> stored = db().stored_entry(id);
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->datum, core::Value(std::int64_t{2461024}));
        ASSERT_EQ(stored->taetigkeit, core::Value(core::Blob{std::string("Platz\0\xff", 7)}));
        ASSERT_EQ(stored->stunden, core::Value(std::string("1,5")));

        if (deleting) {
            window.delete_(id);
        } else {
            window.edit(window.entries().row(0));
            window.ent_date->setText("2025-03-05"); // the form takes a day only
            window.ent_hours->setText("2");
            window.save();
        }
        ASSERT_NE(db().stored_entry(id), stored);
        window.undo();
        EXPECT_EQ(db().stored_entry(id), stored);
        EXPECT_EQ(window.lbl_status->text(),
                  (deleting ? QString("Rückgängig gemacht: Löschen von 2461024 · Platz \uFFFD · "
                                      "1,5 h — Strg+Umschalt+Z wiederholt")
                            : QString("Rückgängig gemacht: Änderung an 05.03.2025 · Platz \uFFFD · "
                                      "2.00 h — Strg+Umschalt+Z wiederholt"))
                      .append(" — ")
                      .append(window.lbl_total->text()));
        window.redo();
        window.undo();
        EXPECT_EQ(db().stored_entry(id), stored);
        close();
        std::remove(db().path().c_str());
    }
}

// A step that fails (here: another program holds the write lock past the
// busy timeout) changes nothing; the same key works once the lock is gone.
TEST_F(UndoTest, AFailedStepKeepsTheHistory) {
    using namespace std::chrono;
    app::App& window = open_with_a_and_b(milliseconds(200));
    remove(window, "B");
    const auto history = history_of(window);
    {
        store::sql::Connection other(db().path(), 1000);
        other.exec("BEGIN IMMEDIATE");
        const auto start = steady_clock::now();
        window.undo();
        EXPECT_LT(steady_clock::now() - start, seconds(2)) << "the wait ends with the timeout";
        EXPECT_EQ(rows(), Rows{a});
        EXPECT_EQ(history_of(window), history);
        EXPECT_EQ(window.lbl_status->text(),
                  "Rückgängig fehlgeschlagen: die Datenbank ist von einem anderen Programm "
                  "gesperrt — nichts geändert, Strg+Z versucht es erneut");
    }
    window.undo();
    EXPECT_EQ(rows(), (Rows{a, b}));

    // A new change that fails is not recorded and drops nothing that could
    // be redone.
    const auto undone = history_of(window);
    {
        store::sql::Connection other(db().path(), 1000);
        other.exec("BEGIN IMMEDIATE");
        window.ent_task->setText("C");
        window.ent_hours->setText("1");
        window.save();
        ASSERT_EQ(dialogs->errors.size(), 1u);
        EXPECT_EQ(history_of(window), undone);
    }
    window.redo();
    EXPECT_EQ(rows(), Rows{a});
}

TEST_F(UndoTest, KeysUndoEverywhereAndLeaveEditModeFirst) {
    app::App& window = open_with_a_and_b();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    remove(window, "B");
    load(window, "A");
    window.ent_task->setFocus();
    window.ent_task->setText("typed"); // set, not typed: nothing for the field to undo
    // The first key only leaves edit mode; the next one undoes.
    QTest::keyClick(window.ent_task, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(), Rows{a});
    EXPECT_FALSE(window.edit_id);
    EXPECT_EQ(window.btn_save->text(), "Speichern");
    EXPECT_TRUE(window.ent_task->text().isEmpty());
    QTest::keyClick(window.ent_task, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(), (Rows{a, b}));

    QTest::keyClick(window.ent_hours, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rows(), Rows{a});
    QTest::keyClick(window.scroll, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(), (Rows{a, b}));
    QTest::keyClick(window.ent_date, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(rows(), Rows{a});
    EXPECT_EQ(dialogs->questions.size(), 1u);
}

} // namespace
} // namespace testing_app
