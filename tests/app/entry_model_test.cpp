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
#include <QTest>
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
    // SQL from a second connection on the same file, as another program writes.
    void from_elsewhere_sql(const std::string& sql) const {
        store::sql::Connection other(db().path(), 1000);
        other.exec(sql.c_str());
    }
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

// Another program deletes, moves, changes and inserts entries around the
// last row fetched: the next page, a refresh or the list's focus brings the
// list to the file's state, with no entry twice or missing and no deleted
// one, and its total; the view keeps its place.
TEST_F(EntryModelTest, TheListFollowsChangesFromElsewhereBetweenPages) {
    store_profile();
    std::vector<core::Arbeitseinsatz> entries;
    for (int i = 0; i < 1000; ++i) // two entries a day, newest first from 2025-03-15 down
        entries.push_back({0,
                           QDate(2025, 3, 15).addDays(-i / 2).toString(Qt::ISODate).toStdString(),
                           "T" + std::to_string(i), 0.25 * (1 + i % 8)});
    seed(entries);
    app::App& window = open(QDate(2025, 3, 15));
    window.findChild<QComboBox*>("period")->setCurrentText(app::alle_anzeigen);
    app::EntryModel& model = window.entries();
    model.fetchMore({});
    model.fetchMore({});
    ASSERT_EQ(model.rowCount(), 400);
    const core::Arbeitseinsatz last = model.row(model.rowCount() - 1);
    window.scroll->setCurrentIndex(model.index(200, 0));
    const QString day = QString::fromStdString(core::datum_text(last.datum));
    const auto days_from_last = [&](int days) {
        return QDate::fromString(day, Qt::ISODate).addDays(days).toString(Qt::ISODate);
    };
    {
        store::sql::Connection other(db().path(), 1000);
        store::sql::Transaction tx(other);
        const auto run = [&](const QString& sql) { other.exec(sql.toStdString().c_str()); };
        const std::int64_t id = last.id;
        // 10 above the last fetched row and 10 below it go.
        run(QStringLiteral("DELETE FROM arbeitseinsaetze WHERE id IN (SELECT id FROM "
                           "arbeitseinsaetze WHERE id < %1 ORDER BY id DESC LIMIT 10)")
                .arg(id));
        run(QStringLiteral("DELETE FROM arbeitseinsaetze WHERE id IN (SELECT id FROM "
                           "arbeitseinsaetze WHERE id > %1 ORDER BY id LIMIT 10)")
                .arg(id));
        // 5 move from above it to below it, and 5 the other way.
        run(QStringLiteral("UPDATE arbeitseinsaetze SET datum = '%1' WHERE id IN (SELECT id FROM "
                           "arbeitseinsaetze WHERE id < %2 ORDER BY id DESC LIMIT 5)")
                .arg(days_from_last(-20))
                .arg(id - 20));
        run(QStringLiteral("UPDATE arbeitseinsaetze SET datum = '%1' WHERE id IN (SELECT id FROM "
                           "arbeitseinsaetze WHERE id > %2 ORDER BY id LIMIT 5)")
                .arg(days_from_last(20))
                .arg(id + 20));
        // 5 change their hours, and 10 come in above and 10 below.
        run(QStringLiteral("UPDATE arbeitseinsaetze SET stunden = stunden + 100, taetigkeit = "
                           "'geändert' WHERE id IN (%1, %2, %3, %4, %5)")
                .arg(id)
                .arg(id - 40)
                .arg(id + 40)
                .arg(id - 41)
                .arg(id + 41));
        for (int i = 0; i < 10; ++i) {
            run(QStringLiteral("INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) "
                               "VALUES ('%1', 'oben', 1), ('%2', 'unten', 1)")
                    .arg(days_from_last(3))
                    .arg(days_from_last(-3)));
        }
        run(QStringLiteral("INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) "
                           "VALUES ('%1', 'gleicher Tag', 1)")
                .arg(day));
        tx.commit();
    }
    const std::int64_t current = model.id_at(200);
    const ModelChecks checks(&model); // which fetches as well
    while (model.canFetchMore({})) {
        model.fetchMore({});
        QCoreApplication::processEvents(); // the reread that a fetch asks for
    }
    expect_list_is_database(window, "after the last page");
    EXPECT_EQ(model.id_at(window.scroll->currentIndex().row()), current)
        << "the focus stays on its entry";
    EXPECT_EQ(window.lbl_status->text().left(40), "Datei wurde anderswo geändert: Liste neu");

    // A month: a focus on the list brings it up to date.
    window.findChild<QComboBox*>("period")->setCurrentText(app::aktueller_monat);
    from_elsewhere_sql("DELETE FROM arbeitseinsaetze WHERE datum = '2025-03-15'; "
                       "UPDATE arbeitseinsaetze SET stunden = '1,5' WHERE datum = '2025-03-14'");
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.scroll->setFocus();
    QCoreApplication::processEvents();
    expect_list_is_database(window, "after the focus");
    EXPECT_TRUE(model.total().finite()) << "hours stored as the text 1,5 count as 1.5";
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

// Hours another program stored as no number are marked on the row, seen and
// heard, and counted as the form would read them.
TEST_F(EntryModelTest, HoursStoredAsNoNumberAreMarked) {
    store_profile();
    for (const char* taetigkeit : {"Zahl", "Text", "Leer", "Bytes", "Wort"})
        db().insert_entry("2025-03-05", taetigkeit, 1.0);
    from_elsewhere_sql("UPDATE arbeitseinsaetze SET stunden = '1,5' WHERE taetigkeit = 'Text';"
                       "UPDATE arbeitseinsaetze SET stunden = NULL WHERE taetigkeit = 'Leer';"
                       "UPDATE arbeitseinsaetze SET stunden = x'00ff' WHERE taetigkeit = 'Bytes';"
                       "UPDATE arbeitseinsaetze SET stunden = 'viel' WHERE taetigkeit = 'Wort'");
    app::App& window = open(QDate(2025, 3, 15));
    const app::EntryModel& model = window.entries();
    const struct {
        const char* taetigkeit;
        const char* heard; // empty: not marked
    } cases[] = {
        {"Zahl", ""},
        {"Text", "als Text gespeichert"},
        {"Leer", "keine gültige Stundenzahl, als 0 gezählt"},
        {"Bytes", "keine gültige Stundenzahl, als 0 gezählt"},
        {"Wort", "keine gültige Stundenzahl, als 0 gezählt"},
    };
    ASSERT_EQ(model.rowCount(), 5);
    for (int row = 0; row < model.rowCount(); ++row) {
        const std::string taetigkeit = model.row(row).taetigkeit;
        const auto& c = *std::find_if(std::begin(cases), std::end(cases),
                                      [&](const auto& c) { return taetigkeit == c.taetigkeit; });
        const QModelIndex hours = model.index(row, app::EntryModel::stunden_column);
        const bool odd = *c.heard != 0;
        EXPECT_EQ(hours.data(app::EntryModel::marked_role).toBool(), odd) << taetigkeit;
        EXPECT_EQ(hours.data(Qt::ForegroundRole).isValid(), odd) << taetigkeit;
        EXPECT_EQ(hours.data(Qt::AccessibleTextRole).toString().endsWith(QString::fromUtf8(c.heard)),
                  true)
            << taetigkeit << ": " << hours.data(Qt::AccessibleTextRole).toString().toStdString();
        EXPECT_FALSE(model.index(row, app::EntryModel::datum_column)
                         .data(app::EntryModel::marked_role)
                         .toBool());
    }
    EXPECT_EQ(model.total().value(), 2.5) << "1 + 1,5 + three times 0";
}

} // namespace
} // namespace testing_app
