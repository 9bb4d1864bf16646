// The month views read through the index of the dates' keys and still select exactly
// the rows, in exactly the order, that SQLite's strftime filter over every
// row selects.
#include "store/invalid_dates.h"
#include "store/month_index.h"
#include "store/store.h"
#include "tests/store/store_fixture.h"

#include <ctime>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using core::Monat;
using namespace store_test;

// Stored through the store as typed, so under the column's affinity.
const std::vector<std::string> typed_dates = {
    // Plain dates and the forms SQLite reads after them.
    "2024-03-05", "2024-03-01", "2024-03-31", "2024-02-28", "2024-02-29", "2024-04-01",
    "2024-03-05 10:00", "2024-03-05T10:00", "2024-03-05 10:00:30.250", "2024-03-05 ",
    "2024-03-05  10:00", "2024-03-05T 10:00", "2024-03-05 10:00z", "2024-03-05t10:00",
    // Days past the month's end, with and without a time zone that carries them over.
    "2024-02-30", "2024-02-31", "2023-02-29", "2024-04-31", "2024-02-30 10:00+01:00",
    "2024-02-31 23:59-14:59", "2024-02-28 23:00-14:59", "2024-03-31 24:00",
    "2024-03-31 24:00-01:00",
    // Time zones across the month's and the year's borders.
    "2024-01-01 00:30+01:00", "2024-03-31 23:30-01:00", "2024-03-01 00:00 +14:59",
    "2024-04-01 00:30+01:00", "2024-12-31 23:30-01:00", "2025-01-01 00:30+01:00",
    "1999-12-31 23:30-01:00", "2000-01-01 00:30+01:00", "9999-12-31 23:00-02:00",
    "0000-01-01 00:30+01:00", "0000-01-05",
    // Years before the common era; "-0000" is the year 0 again.
    "-0000-03-05", "-0000-12-31 23:30-01:00", "-0001-12-31 23:30-01:00", "-0001-03-05",
    // A time of day alone: 1 January 2000, or 31 December 1999 after its time zone.
    "12:30", "12:30:15", "00:00", "00:30+01:00", "24:00+01:00", "24:59:59.999-14:59", "25:00",
    // The word now, and what merely looks like it.
    "now", "NOW", "nOw", "NoW", " now", "now ", "nowx",
    // Numbers: Julian days, at the borders of months and of SQLite's range.
    "-5", "0", "0.5", "1721058.5", "1721059.5", "2460000", "2460371.5", "2460371.4999999",
    "2460402.4999999999", "2460402.5", "5373484.49", "5373484.5", "1e20", "2024", "12.5",
    // No date: only the list of all entries shows these.
    "", " 2024-03-05", "2024-3-5", "5.3.2024", "05.03.2024", "2024/03/05", "20240305", "2024-00-10",
    "2024-13-01", "2024-03-00", "2024-03-32", "12024-03-05", "2024-03-05 10", "2024-03-05x",
    "2024-03-05Z", "2024-03", "2024-03-", "2024-03-1", "2024-03-0:", "inf"};

// Stored by plain SQL: values the store never writes but a file may hold.
const std::vector<std::string> sql_values = {
    "x'323032342d30332d3035'",                         // the bytes of 2024-03-05 as a blob
    "x'323032342d30342d30312030303a33302b30313a3030'", // 2024-04-01 00:30+01:00
    "x'6e6f77'",
    "x'4e6f57'",                      // now
    "x'31323a3330'",                  // 12:30
    "'2024-03-05' || char(0) || 'x'", // a text with a NUL inside
    // Longer than the indexes hold of a date: in March 2024 by their fraction
    // of a second, or moved into it by a time zone; one of 256 bytes, one
    // that goes on after those, and a BLOB.
    "'2024-03-05 10:00:00.' || hex(zeroblob(118))",
    "'2024-03-05 10:00:00.' || hex(zeroblob(118)) || '1'",
    "'2024-03-05 10:00:00.5' || hex(zeroblob(300))",
    "'2024-02-29 23:30:00.' || hex(zeroblob(300)) || '-01:00'",
    "CAST('2024-03-05 10:00:00.' || hex(zeroblob(300)) AS BLOB)",
    "9e999",
    "-9e999",
    "NULL",
};

Monat parse(const std::string& year_month) {
    return {std::stoi(year_month.substr(0, 4)), std::stoi(year_month.substr(5, 2))};
}

// What SQLite's strftime filter over every row selects, in the list's order.
std::vector<std::string> reference(const std::string& db, const Monat& monat, const char* order) {
    return column(db, "SELECT id FROM arbeitseinsaetze WHERE strftime('%m', datum) = '" +
                          monat.monat_text() + "' AND strftime('%Y', datum) = '" +
                          monat.jahr_text() + "' ORDER BY datum " + order + ", id " + order);
}

// The same for a whole year.
std::vector<std::string> reference_year(const std::string& db, int jahr) {
    const std::string year = Monat{jahr, 1}.jahr_text();
    return column(db, "SELECT id FROM arbeitseinsaetze WHERE strftime('%Y', datum) = '" + year +
                          "' ORDER BY datum DESC, id DESC");
}

std::vector<std::string> listed(const store::Store& s, const core::MonthSpan& span) {
    std::vector<std::string> ids;
    for (const auto& e : s.list_entries(span))
        ids.push_back(std::to_string(e.id));
    return ids;
}

// month_entries has no ids: each row's activity holds its id.
std::vector<std::string> stated(const store::Store& s, const Monat& monat) {
    std::vector<std::string> ids;
    for (const auto& e : s.month_entries(monat))
        ids.push_back(e.taetigkeit);
    return ids;
}

// Stores `typed` as insert_entry binds them (texts) and `sql` as plain SQL
// values, in one transaction (a commit per row would take the test's time);
// each row's activity is its id.
void fill(const std::string& db, const std::vector<std::string>& typed,
          const std::vector<std::string>& sql = {}) {
    quick_store(db).init_db();
    store::sql::Connection connection(db, 0);
    store::sql::Transaction tx(connection);
    for (const std::string& datum : typed) {
        store::sql::Statement insert(connection, "INSERT INTO arbeitseinsaetze (datum, taetigkeit, "
                                                 "stunden) VALUES (?, '', 1.0)");
        insert.bind(1, datum);
        insert.run();
    }
    for (const std::string& value : sql) {
        const std::string insert =
            "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) VALUES (" + value +
            ", '', 1.0)";
        connection.exec(insert.c_str());
    }
    connection.exec("UPDATE arbeitseinsaetze SET taetigkeit = id");
    tx.commit();
}

// Every value twice, so that equal dates show their order by id.
void fill_odd_dates(const std::string& db) {
    std::vector<std::string> typed = typed_dates;
    typed.insert(typed.end(), typed_dates.begin(), typed_dates.end());
    std::vector<std::string> sql = sql_values;
    sql.insert(sql.end(), sql_values.begin(), sql_values.end());
    fill(db, typed, sql);
}

// The months strftime finds in the table, newest first.
std::vector<Monat> reference_months(const std::string& db) {
    std::set<Monat> months;
    for (const std::string& found :
         column(db, "SELECT DISTINCT strftime('%Y-%m', datum) FROM arbeitseinsaetze "
                    "WHERE strftime('%Y-%m', datum) GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]'"))
        months.insert(parse(found));
    return {months.rbegin(), months.rend()};
}

TEST(StoreMonthIndex, EveryMonthSelectsWhatStrftimeSelectsOverEveryRow) {
    TempDir dir;
    const std::string db = dir.file("log.db");
    const auto s = quick_store(db);
    fill_odd_dates(db);

    // Every month SQLite finds in the table, the months around each, and
    // months that a reading of SQLite's rules singles out.
    std::set<Monat> months = {parse(current_utc_month()),
                              {1999, 12},
                              {2000, 1},
                              {0, 1},
                              {9999, 12},
                              {2023, 2},
                              {1970, 1}};
    for (const Monat& monat : reference_months(db))
        months.insert({monat.vorher(), monat, monat.nachher()});
    ASSERT_GE(months.size(), 20u);
    // Months no four-digit year names: found by the full scan, as before.
    const std::vector<Monat> odd = {{-1, 12}, {10000, 1}, {2024, 0}, {2024, 13}, {24, 3}};

    const auto compare = [&](const char* how) {
        for (const Monat& monat : months) {
            SCOPED_TRACE(std::string(how) + " " + monat.jahr_text() + "-" + monat.monat_text());
            EXPECT_EQ(listed(s, monat), reference(db, monat, "DESC"));
            EXPECT_EQ(stated(s, monat), reference(db, monat, "ASC"));
        }
        for (const Monat& monat : odd) {
            EXPECT_EQ(listed(s, monat), reference(db, monat, "DESC"));
            EXPECT_EQ(stated(s, monat), reference(db, monat, "ASC"));
        }
        // A year's rows come from stretches that meet across its months and
        // its borders: one sorted list, as strftime's year selects it.
        for (const int jahr : {2024, 2023, 2025, 1999, 2000, 0, 9999, 1970, -1, 10000}) {
            SCOPED_TRACE(std::string(how) + " year " + std::to_string(jahr));
            EXPECT_EQ(listed(s, core::MonthSpan::year(jahr)), reference_year(db, jahr));
        }
    };
    compare("through the index");
    // A few of the months hold many rows, so the test shows the cases apart.
    EXPECT_EQ(listed(s, Monat{2024, 3}).size(), reference(db, {2024, 3}, "DESC").size());
    EXPECT_GE(listed(s, Monat{2024, 3}).size(), 30u);
    EXPECT_GT(reference_year(db, 2024).size(), reference(db, {2024, 3}, "DESC").size());

    exec(db, std::string("DROP INDEX ") + store::month_index::name);
    compare("without the index");
}

TEST(StoreMonthIndex, MonthsWithEntriesAreTheMonthsStrftimeFinds) {
    const Monat now = parse(current_utc_month());
    struct Case {
        std::vector<std::string> typed;
        std::vector<Monat> months; // newest first
        std::vector<std::string> sql = {};
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{"2024-03-05", "2024-03-06", "2023-11-30"}, {{2024, 3}, {2023, 11}}},
        // Moved into the month before or after by a time zone, and not
        // counted in the month written.
        {{"2024-03-01 00:30+01:00"}, {{2024, 2}}},
        {{"2024-02-30 10:00+01:00", "2023-12-31 23:30-01:00"}, {{2024, 3}, {2024, 1}}},
        {{"2024-3-5", "", "5.3.2024", "2024-13-01", "2024-03", " now", "25:00"}, {}},
        {{"12:30", "00:30+01:00"}, {{2000, 1}, {1999, 12}}},
        {{"now"}, {now}},
        {{"2460000", "2460000.5", "2460371.5", "-5", "1e20"}, {{2024, 3}, {2023, 2}}},
        {{"-0000-03-05", "-0001-12-31 23:30-01:00", "0000-01-01 00:30+01:00"}, {{0, 3}, {0, 1}}},
        {{"9999-12-31", "0000-01-01"}, {{9999, 12}, {0, 1}}},
        // The walk past "1.3.2024" must not compare with the number 10.
        {{"1.3.2024", "2024-03-05", "2460000"}, {{2024, 3}, {2023, 2}}},
        {{}, {{2024, 7}, {2000, 1}}, {"x'323032342d30372d3035'", "x'31323a3330'"}},
        // Dates past a key's length that strftime still reads: a day with
        // trailing blanks, a time with a long fraction, as text and as blob.
        {{"2024-05-05" + std::string(300, ' '), "2024-06-05 10:00:00." + std::string(300, '0'),
          std::string(300, 'x')},
         {{2024, 8}, {2024, 6}, {2024, 5}},
         {"CAST('2024-08-01' || printf('%300s', '') AS BLOB)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.typed) + ::testing::PrintToString(c.sql));
        TempDir dir;
        const std::string db = dir.file("log.db");
        fill(db, c.typed, c.sql);
        EXPECT_EQ(quick_store(db).months_with_entries(), c.months);
        EXPECT_EQ(reference_months(db), c.months) << "the case's own expectation";
    }

    // The table of odd dates, and blobs, with and without the index.
    TempDir dir;
    const std::string db = dir.file("log.db");
    fill_odd_dates(db);
    const std::vector<Monat> expected = reference_months(db);
    ASSERT_GE(expected.size(), 10u);
    EXPECT_EQ(quick_store(db).months_with_entries(), expected);
    exec(db, std::string("DROP INDEX ") + store::month_index::name);
    EXPECT_EQ(quick_store(db).months_with_entries(), expected);
}

// After each change, the months brought up to date from the dates the change
// touched are the months read afresh: rows of odd dates added, moved to
// other odd dates and taken away, blobs among them.
TEST(StoreMonthIndex, MonthsAfterAChangeAreTheMonthsReadAfresh) {
    TempDir dir;
    const std::string db = dir.file("log.db");
    fill_odd_dates(db);
    const store::Store s = quick_store(db);
    std::vector<Monat> months = s.months_with_entries();
    std::mt19937 random(20251214);
    const auto any_date = [&] { return typed_dates[random() % typed_dates.size()]; };
    for (int step = 0; step < 300; ++step) {
        const std::vector<std::string> ids = column(db, "SELECT id FROM arbeitseinsaetze");
        const std::int64_t id = std::stoll(ids.at(random() % ids.size()));
        core::StoredChange change;
        switch (random() % 3) {
        case 0:
            change = s.add_entry(any_date(), "neu", 1.0);
            break;
        case 1:
            change = s.change_entry(id, any_date(), "geändert", 1.0).value();
            break;
        default:
            change = s.remove_entry(id).value();
            break;
        }
        months = s.months_after_change(months, change);
        ASSERT_EQ(months, reference_months(db)) << "step " << step;
    }

    // A month left with only a date past a key's length keeps its entry.
    TempDir other;
    const std::string long_db = other.file("long.db");
    fill(long_db, {"2024-05-05" + std::string(300, ' '), "2024-05-06"});
    const store::Store t = quick_store(long_db);
    const std::string short_id =
        column(long_db, "SELECT id FROM arbeitseinsaetze WHERE datum = '2024-05-06'").at(0);
    const std::vector<Monat> kept =
        t.months_after_change(t.months_with_entries(), t.remove_entry(std::stoll(short_id)).value());
    EXPECT_EQ(kept, (std::vector<Monat>{{2024, 5}}));
    EXPECT_EQ(kept, reference_months(long_db));
}

TEST(StoreMonthIndex, MonthQueriesSearchTheIndexAndNeverSort) {
    TempDir dir;
    const std::string db = dir.file("log.db");
    const auto s = quick_store(db);
    s.init_db();
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199) "
             "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) "
             "SELECT printf('2024-03-%02d', 10 + i % 20), 'x', 1.0 FROM n");

    using namespace store::month_index;
    store::sql::Connection connection(db, 0);
    const auto plan = [&](const std::string& query) {
        std::string text; // the plan's steps, by their detail column
        store::sql::Statement explain(connection, "EXPLAIN QUERY PLAN " + query);
        while (explain.step())
            text += explain.column_text(3) + "\n";
        return text;
    };
    for (const char* where : {where_stretch, where_now_text, where_now_blob}) {
        for (const char* order : {order_ascending, order_descending}) {
            const std::string query = std::string(select_entries) + where + order;
            const std::string text = plan(query);
            EXPECT_NE(text.find(std::string("SEARCH arbeitseinsaetze USING INDEX ") + name),
                      std::string::npos)
                << query << "\n"
                << text;
            EXPECT_EQ(text.find("SCAN"), std::string::npos) << query << "\n" << text;
            EXPECT_EQ(text.find("TEMP B-TREE"), std::string::npos) << query << "\n" << text;
        }
    }
    // The whole list's pages: each the index read in its order from where
    // the page begins.
    for (const char* page :
         {page_first, page_null_below_id, page_key_below_id, page_below_key, page_null}) {
        const std::string query = std::string(select_entries) + page;
        const std::string text = plan(query);
        EXPECT_NE(text.find(std::string("USING INDEX ") + name), std::string::npos)
            << query << "\n"
            << text;
        EXPECT_EQ(text.find("TEMP B-TREE"), std::string::npos) << query << "\n" << text;
    }
}

// The entries whose date no statement prints, read through their partial
// index, are exactly those the statement's own rule refuses, in the list's
// order; without the index (a read-only file that never got it) the same.
// The word now, which date() may not read inside an index, is stored and
// changed like any other date.
TEST(StoreInvalidDates, TheIndexHoldsExactlyTheDatesNoStatementPrints) {
    TempDir dir;
    const std::string db = dir.file("log.db");
    const auto s = quick_store(db);
    fill_odd_dates(db);
    s.insert_entry("now", "", 1.0);
    s.update_entry(1, "NOW", "", 1.0);

    std::vector<std::string> expected; // by the C++ rule, in the list's order
    std::vector<std::pair<std::string, std::string>> months; // id and month, oldest first
    s.stream_entries(std::nullopt, [&](const store::EntryView& entry) {
        if (!store::is_plain_day(entry.datum))
            expected.insert(expected.begin(), std::to_string(entry.id));
    });
    ASSERT_GT(expected.size(), 50u);
    const auto invalid = [&] {
        store::EinsatzListe rows;
        s.list_invalid_dates_into(rows);
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < rows.size(); ++i)
            ids.push_back(std::to_string(rows.id(i)));
        return ids;
    };
    const auto placed = [&] {
        std::vector<std::string> found;
        s.stream_invalid_dates([&](const store::EntryView& entry, const std::optional<Monat>& m) {
            found.push_back(std::to_string(entry.id) + " " +
                            (m ? m->jahr_text() + "-" + m->monat_text() : "-"));
        });
        return found;
    };
    const std::vector<std::string> reference_placed = column(
        db, "SELECT id || ' ' || coalesce(strftime('%Y-%m', datum), '-') FROM arbeitseinsaetze "
            "WHERE id IN (" + [&] {
                std::string ids;
                for (const std::string& id : expected)
                    ids += (ids.empty() ? "" : ",") + id;
                return ids;
            }() + ") ORDER BY datum, id");
    // A month strftime writes with a year of more or fewer than four digits
    // is no month the program shows.
    std::vector<std::string> shown_placed;
    for (const std::string& row : reference_placed) {
        const std::string month = row.substr(row.find(' ') + 1);
        const bool shown = month.size() == 7 && month[0] >= '0' && month[0] <= '9';
        shown_placed.push_back(shown ? row : row.substr(0, row.find(' ')) + " -");
    }

    EXPECT_EQ(invalid(), expected);
    EXPECT_EQ(placed(), shown_placed);
    EXPECT_TRUE(s.has_invalid_dates());
    EXPECT_EQ(s.count_invalid_dates(), expected.size());
    EXPECT_EQ(column(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});

    exec(db, std::string("DROP INDEX ") + store::invalid_dates::name);
    EXPECT_EQ(invalid(), expected);
    EXPECT_EQ(placed(), shown_placed);
    EXPECT_EQ(s.count_invalid_dates(), expected.size());

    exec(db, "DELETE FROM arbeitseinsaetze WHERE id IN (" + [&] {
        std::string ids;
        for (const std::string& id : expected)
            ids += (ids.empty() ? "" : ",") + id;
        return ids;
    }() + ")");
    s.init_db();
    EXPECT_FALSE(s.has_invalid_dates());
    EXPECT_EQ(s.count_invalid_dates(), 0u);
}

TEST(StoreMonthIndex, InitDbAddsTheIndexToAnOlderFileOnlyWhereItCan) {
    TempDir dir;
    const std::string db = dir.file("log.db");
    const auto indexes = [&] {
        return column(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql NOT NULL");
    };
    // A file as an earlier version left it: the two tables, no index.
    exec(db, "CREATE TABLE arbeitseinsaetze\n                 (id INTEGER PRIMARY KEY "
             "AUTOINCREMENT, datum DATE, taetigkeit TEXT, stunden REAL);"
             "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) "
             "VALUES ('2024-03-05', 'alt', 1.5)");
    quick_store(db).init_db();
    EXPECT_EQ(indexes(), (std::vector<std::string>{store::month_index::name,
                                                   store::invalid_dates::name,
                                                   store::month_index::short_dates_name}));
    EXPECT_EQ(stated(quick_store(db), {2024, 3}), std::vector<std::string>{"alt"});

    // A file with the indexes on the whole date that an earlier version
    // made: they give way to the new ones, the rows as they were.
    TempDir earlier;
    const std::string old = earlier.file("log.db");
    exec(old, "CREATE TABLE arbeitseinsaetze\n                 (id INTEGER PRIMARY KEY "
              "AUTOINCREMENT, datum DATE, taetigkeit TEXT, stunden REAL);"
              "CREATE INDEX arbeitseinsaetze_datum ON arbeitseinsaetze (datum);"
              "CREATE INDEX arbeitseinsaetze_ohne_gueltiges_datum ON arbeitseinsaetze (datum) "
              "WHERE CASE WHEN typeof(datum) <> 'text' OR length(datum) <> 10 THEN 1"
              " ELSE date(datum, '+0 days') IS NOT datum END;"
              "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) VALUES "
              "('2024-03-05', 'alt', 1.5),"
              " ('2024-03-06 10:00:00.' || hex(zeroblob(5000)), 'lang', 2)");
    const auto rows = [&] { return column(old, "SELECT id || datum || taetigkeit || stunden "
                                               "FROM arbeitseinsaetze ORDER BY id"); };
    const std::vector<std::string> before = rows();
    quick_store(old).init_db();
    EXPECT_EQ(column(old, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql NOT NULL"),
              (std::vector<std::string>{store::month_index::name, store::invalid_dates::name,
                                        store::month_index::short_dates_name}));
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(column(old, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(stated(quick_store(old), {2024, 3}), (std::vector<std::string>{"alt", "lang"}));
    EXPECT_EQ(quick_store(old).count_invalid_dates(), 1u);

    // A table whose date is not declared as ours keeps its shape.
    TempDir other;
    const std::string foreign = other.file("log.db");
    exec(foreign, "CREATE TABLE arbeitseinsaetze (id INTEGER PRIMARY KEY, datum TEXT, "
                  "taetigkeit TEXT, stunden REAL);"
                  "INSERT INTO arbeitseinsaetze VALUES (1, '2460371.5', 'als Text', 1.0)");
    quick_store(foreign).init_db();
    EXPECT_TRUE(column(foreign, "SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                "sql NOT NULL")
                    .empty());
    // strftime reads that text as a Julian day in March 2024.
    EXPECT_EQ(stated(quick_store(foreign), {2024, 3}), std::vector<std::string>{"als Text"});
}

} // namespace
