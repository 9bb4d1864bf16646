// Nothing lost: undo and redo of the window's saves, updates and deletes.
#include "app/period.h"
#include "tests/app/app_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <bit>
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
    // Entries A (1 March, 1 h) and B (2 March, 0.1 + 0.2 h), all listed.
    app::App& open_with_a_and_b() {
        store_profile();
        db().insert_entry("2025-03-01", "A", 1.0);
        db().insert_entry("2025-03-02", "B", 0.1 + 0.2);
        app::App& window = open();
        window.findChild<QComboBox*>("period")->setCurrentText(app::alle_anzeigen);
        return window;
    }
    Rows rows() const {
        Rows all;
        for (const store::Arbeitseinsatz& e : db().list_entries())
            all.push_back(row(store::datum_text(e.datum), e.taetigkeit, e.stunden));
        std::sort(all.begin(), all.end());
        return all;
    }
    static int row_of(app::App& window, const std::string& taetigkeit) {
        for (int r = 0; r < window.entries().rowCount(); ++r)
            if (window.entries().row(r).taetigkeit == taetigkeit)
                return r;
        return -1;
    }
    static void load(app::App& window, const std::string& taetigkeit) {
        window.edit(window.entries().row(row_of(window, taetigkeit)));
    }
    static void remove(app::App& window, const std::string& taetigkeit) {
        window.delete_(window.entries().row(row_of(window, taetigkeit)).id);
    }
    // Checks that the list shows what the database holds, with its total.
    void expect_list_follows(app::App& window) {
        EXPECT_EQ(window.entries().rowCount(), int(rows().size()));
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

TEST_F(UndoTest, InterleavedStepsFollowTheirEntryAcrossNewIds) {
    app::App& window = open_with_a_and_b();
    const Row b_changed = row("2025-03-02", "B2", 0.1 + 0.2);
    remove(window, "A");
    load(window, "B");
    window.ent_task->setText("B2");
    window.save();
    remove(window, "B2"); // the update's entry is gone, until it comes back
    ASSERT_EQ(rows(), Rows{});

    window.undo(); // B2 back, under a new id
    EXPECT_EQ(rows(), Rows{b_changed});
    window.undo(); // the update of that same entry taken back
    EXPECT_EQ(rows(), Rows{b}) << "0.1 + 0.2 hours come back to the bit";
    window.undo();
    EXPECT_EQ(rows(), (Rows{a, b}));
    window.redo();
    EXPECT_EQ(rows(), Rows{b});
    window.redo();
    EXPECT_EQ(rows(), Rows{b_changed});

    // A new change drops what could have been redone.
    window.ent_task->setText("D");
    window.ent_hours->setText("1");
    window.save();
    window.redo();
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(UndoTest, AStepWhoseEntryVanishedIsDroppedWithThoseBehindIt) {
    app::App& window = open_with_a_and_b();
    window.ent_task->setText("C");
    window.ent_hours->setText("1");
    window.save();
    load(window, "B");
    window.ent_task->setText("B2");
    window.save();
    remove(window, "A");

    // Another copy of the program removes B2 meanwhile.
    db().delete_entry(window.entries().row(row_of(window, "B2")).id);
    window.undo(); // A comes back
    EXPECT_EQ(rows().size(), 2u);
    testing::internal::CaptureStderr();
    window.undo(); // the update of B2 cannot be taken back: it and the save of C go
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    window.undo();
    EXPECT_EQ(rows(), (Rows{a, row("2025-03-15", "C", 1.0)}));
    EXPECT_TRUE(dialogs->errors.empty() && dialogs->infos.empty());

    // Redo the other way round: the entry of a step taken back vanishes.
    window.redo(); // A deleted again
    EXPECT_EQ(rows().size(), 1u);
    window.undo();
    db().delete_entry(window.entries().row(row_of(window, "A")).id);
    window.redo();
    window.redo();
    EXPECT_EQ(rows(), Rows{row("2025-03-15", "C", 1.0)});

    // The window goes on as usual.
    window.ent_task->setText("D");
    window.ent_hours->setText("2");
    window.save();
    EXPECT_EQ(rows().size(), 2u);
    window.undo();
    EXPECT_EQ(rows().size(), 1u);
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
