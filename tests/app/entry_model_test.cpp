// The list's model: Qt's model checks across refills and row changes, the
// list against a fresh read of the database after every one of a long run of
// user actions, and what a cell gives of a very long activity.
#include "app/period.h"
#include "store/sqlite.h"
#include "tests/app/app_fixture.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <bit>
#include <random>

namespace testing_app {
namespace {

// Collects what QAbstractItemModelTester reports while it lives.
class ModelChecks {
public:
    explicit ModelChecks(QAbstractItemModel* model)
        : tester_(model, QAbstractItemModelTester::FailureReportingMode::Warning) {
        failures().clear();
        previous_ = qInstallMessageHandler(&record);
    }
    ~ModelChecks() { qInstallMessageHandler(previous_); }
    static QStringList& failures() {
        static QStringList list;
        return list;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtWarningMsg && QLatin1String(context.category) == "qt.modeltest")
            failures() << text;
    }
    QAbstractItemModelTester tester_;
    QtMessageHandler previous_ = nullptr;
};

class EntryModelTest : public AppTest {
protected:
    // Adds entries in one transaction: far quicker than one store call each.
    void seed(const std::vector<core::Arbeitseinsatz>& entries) {
        store::sql::Connection connection(db().path(), 1000);
        store::sql::Transaction tx(connection);
        for (const core::Arbeitseinsatz& e : entries) {
            store::sql::Statement insert(connection, "INSERT INTO arbeitseinsaetze "
                                                     "(datum, taetigkeit, stunden) VALUES (?,?,?)");
            insert.bind(1, core::datum_text(e.datum));
            insert.bind(2, e.taetigkeit);
            insert.bind(3, e.stunden);
            insert.run();
        }
        tx.commit();
    }
    // The list must hold the first rows of what a fresh read gives, all of
    // them once nothing is left to fetch, with the exact total of them all.
    void expect_list_is_database(app::App& window, const std::string& after) {
        const app::EntryModel& model = window.entries();
        store::EinsatzListe fresh;
        const auto filter = app::list_filter(window.period(), clock->day);
        if (filter)
            db().list_entries_into(fresh, filter);
        else
            db().list_page_into(fresh, 1'000'000);
        core::ExactSum total;
        for (std::size_t row = 0; row < fresh.size(); ++row)
            total.add(fresh.stunden(row));

        const auto rows = static_cast<std::size_t>(model.rowCount());
        ASSERT_LE(rows, fresh.size()) << after;
        if (!model.canFetchMore({})) {
            ASSERT_EQ(rows, fresh.size()) << after;
        }
        for (std::size_t row = 0; row < rows; ++row) {
            const core::Arbeitseinsatz shown = model.row(static_cast<int>(row));
            ASSERT_EQ(shown.id, fresh.id(row)) << after << ", row " << row;
            ASSERT_EQ(core::datum_text(shown.datum), fresh.datum_text(row)) << after;
            ASSERT_EQ(shown.taetigkeit, fresh.taetigkeit(row)) << after;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(shown.stunden),
                      std::bit_cast<std::uint64_t>(fresh.stunden(row)))
                << after;
        }
        ASSERT_EQ(model.total(), total) << after;
        ASSERT_EQ(window.lbl_total->text(),
                  QString::fromStdString("Gesamtstunden: " + total.text() + " h"))
            << after;
    }
};

TEST_F(EntryModelTest, ListIsTheDatabaseAfterEachOfAThousandActions) {
    // Dates in this month, the last, another year, no month at all, and a
    // number; many alike, so that ties are decided by the id.
    const QStringList dates = {"2025-03-01",       "2025-03-15", "2025-03-15", "2025-03-31",
                               "2025-03-15 10:00", "2025-02-10", "2025-02-28", "2024-12-24",
                               "15.03.2025",       "",           "2025",       "12.5"};
    // What the form takes: the same days, also typed the German way.
    const QStringList typed = {"2025-03-01", "2025-03-15", "15.03.2025", "31.3.25",
                               "2025-02-10", "28.02.2025", "2024-12-24"};
    const QStringList hours = {"1", "0,1", "0.2", "2.675", "-1.5", "0", "1e-5", "0.375"};
    store_profile();
    std::mt19937 random(20250315);
    const auto pick = [&](const QStringList& from) {
        return from[static_cast<int>(random() % static_cast<unsigned>(from.size()))];
    };
    std::vector<core::Arbeitseinsatz> old; // more than a first page of the whole list
    for (int i = 0; i < 250; ++i)
        old.push_back({0, pick(dates).toStdString(), "alt " + std::to_string(i),
                       pick(hours).replace(',', '.').toDouble()});
    seed(old);

    app::App& window = open(QDate(2025, 3, 15));
    app::EntryModel& model = window.entries();
    const ModelChecks checks(&model);
    auto* period = window.findChild<QComboBox*>("period");
    const QStringList periods = {app::alle_anzeigen, app::aktueller_monat, app::letzter_monat,
                                 "Jahr 2025", "Jahr 2024"};
    const auto listed_row = [&] { return static_cast<int>(random() % model.rowCount()); };

    for (int action = 0; action < 1000; ++action) {
        const unsigned kind = random() % 16;
        std::string what;
        if (kind < 5 || model.rowCount() == 0) {
            what = "save";
            window.ent_date->setText(pick(typed));
            window.ent_task->setText(QStringLiteral("neu %1").arg(action));
            window.ent_hours->setText(pick(hours));
            window.save();
        } else if (kind < 8) {
            what = "update";
            window.edit(model.row(listed_row()));
            window.ent_date->setText(pick(typed));
            window.ent_hours->setText(pick(hours));
            window.save();
        } else if (kind < 10) {
            what = "delete";
            window.delete_(model.row(listed_row()).id);
        } else if (kind < 12) {
            what = "undo";
            window.undo();
        } else if (kind < 13) {
            what = "redo";
            window.redo();
        } else if (kind < 14) {
            what = "period";
            period->setCurrentText(pick(periods));
        } else {
            what = "scroll";
            if (model.canFetchMore({}))
                model.fetchMore({});
        }
        ASSERT_TRUE(dialogs->errors.empty()) << what << " " << action;
        expect_list_is_database(window, what + " (action " + std::to_string(action) + ", " +
                                            window.filter_var.toStdString() + ")");
    }
    EXPECT_EQ(ModelChecks::failures(), QStringList());
}

TEST_F(EntryModelTest, ModelChecksHoldAcrossRefillsAndAFailedOne) {
    store_profile();
    std::vector<core::Arbeitseinsatz> entries;
    for (int i = 0; i < 230; ++i)
        entries.push_back({0, i % 3 ? "2025-03-05" : "2025-02-05", "T" + std::to_string(i), 0.5});
    seed(entries);
    app::EntryModel model;
    const ModelChecks checks(&model);

    model.show(db(), core::Monat{2025, 3});
    EXPECT_EQ(model.rowCount(), 153);
    EXPECT_FALSE(model.canFetchMore({}));
    model.show(db(), std::nullopt);
    EXPECT_EQ(model.rowCount(), int(app::EntryModel::first_page));
    while (model.canFetchMore({}))
        model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 230);
    EXPECT_EQ(model.total().text(), "115.00");

    const store::Store gone(dir_path().toStdString() + "/kein/Ordner.db");
    EXPECT_THROW(model.show(gone, std::nullopt), store::Error);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.total().text(), "115.00") << "the total stays as it was";
    model.show(db(), std::nullopt);
    EXPECT_EQ(model.rowCount(), int(app::EntryModel::first_page));
    EXPECT_EQ(ModelChecks::failures(), QStringList());
}

TEST_F(EntryModelTest, ACellShowsABoundedPrefixWhileTooltipAndScreenReaderGetTheWholeText) {
    const std::size_t bound = app::EntryModel::display_bytes;
    const struct {
        std::string taetigkeit;
        std::size_t shown; // characters in the cell, ellipsis included
    } cases[] = {
        {"kurz", 4},
        {std::string(bound, 'x'), bound},
        {std::string(10'000'000, 'x'), bound + 1},
        // Two-byte characters across the bound: never half of one.
        {"x" +
             [] {
                 std::string s;
                 for (int i = 0; i < 2000; ++i)
                     s += "ä";
                 return s;
             }(),
         1 + (bound - 1) / 2 + 1},
    };
    store_profile();
    for (const auto& c : cases)
        db().insert_entry("2025-03-05", c.taetigkeit, 1.0);
    app::App& window = open(QDate(2025, 3, 15));
    const app::EntryModel& model = window.entries();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex cell = model.index(row, app::EntryModel::taetigkeit_column);
        const std::string whole = model.row(row).taetigkeit;
        const auto& c = *std::find_if(std::begin(cases), std::end(cases),
                                      [&](const auto& c) { return c.taetigkeit == whole; });
        const QString shown = cell.data(Qt::DisplayRole).toString();
        EXPECT_EQ(std::size_t(shown.size()), c.shown) << whole.size();
        EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
        const QString kept = whole.size() > bound ? shown.chopped(1) : shown; // less the "…"
        EXPECT_TRUE(QString::fromStdString(whole).startsWith(kept));
        for (const int role : {int(Qt::ToolTipRole), int(Qt::AccessibleTextRole)})
            EXPECT_EQ(cell.data(role).toString().toStdString(), whole) << role;
    }
}

} // namespace
} // namespace testing_app
