// The store's schema, ids, stored types, month membership, order and profile.
#include "store/store.h"
#include "tests/store/store_fixture.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <unistd.h>

namespace {

using core::Datum;
using core::Monat;
using namespace store_test;

// Tests the SQLite-backed store on a fresh database file in each test. The checks cover init_db's
// schema and idempotence, AUTOINCREMENT ids, the values each column's affinity gives back, and the
// compact EinsatzListe against list_entries. They also cover which month strftime puts a stored
// date in, the order of the list and month queries, the settings fallback, and the free functions
// that use the working directory. Each test builds a Store with quick_store in its own TempDir and
// calls init_db first, since the tables exist only after it. The helper ids returns every id
// list_entries gives, sorted ascending, so id checks do not depend on the list's date order.
std::vector<std::int64_t> ids(const store::Store& s) {
    std::vector<std::int64_t> result;
    for (const auto& e : s.list_entries())
        result.push_back(e.id);
    std::sort(result.begin(), result.end());
    return result;
}

TEST(StoreSchema, InitCreatesBothTablesOnceAndIdsAreNeverReused) {
    TempDir dir;
    const std::string db = dir.file("log.db");
    const auto s = quick_store(db);
    s.init_db();

    // sqlite_sequence exists only because a table is declared AUTOINCREMENT, which is what keeps
    // deleted ids from returning in the checks below.
    EXPECT_EQ(column(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
              (std::vector<std::string>{"arbeitseinsaetze", "einstellungen", "sqlite_sequence"}));
    // DATE is not a SQLite storage class, so datum gets NUMERIC affinity, which the affinity test
    // below relies on.
    EXPECT_EQ(
        column(db, "SELECT name || ' ' || type FROM pragma_table_info('arbeitseinsaetze')"),
        (std::vector<std::string>{"id INTEGER", "datum DATE", "taetigkeit TEXT", "stunden REAL"}));
    // Only schluessel is the primary key (pk 1), so saving the same key again must replace its row
    // rather than add one.
    EXPECT_EQ(column(db, "SELECT name || ' ' || type || ' ' || pk "
                         "FROM pragma_table_info('einstellungen')"),
              (std::vector<std::string>{"schluessel TEXT 1", "wert TEXT 0"}));

    // Comparing the whole file's bytes catches any write, even one that leaves the schema the
    // same, so init_db must create tables only when they are missing.
    const std::string before = file_bytes(db);
    s.init_db();
    EXPECT_EQ(file_bytes(db), before) << "a second init_db wrote to the file";

    for (int i = 0; i < 3; ++i)
        s.insert_entry("2024-03-05", "x", 1.0);
    EXPECT_EQ(ids(s), (std::vector<std::int64_t>{1, 2, 3}));
    // Deleting the highest id, 3, and inserting again gives 4: AUTOINCREMENT never hands out an id
    // at or below the largest it has used.
    s.delete_entry(3);
    s.insert_entry("2024-03-05", "x", 1.0);
    EXPECT_EQ(ids(s), (std::vector<std::int64_t>{1, 2, 4}));
    // Even with the table emptied, the counter remains at 4, so the next row gets 5.
    for (auto id : ids(s))
        s.delete_entry(id);
    s.insert_entry("2024-03-05", "x", 1.0);
    EXPECT_EQ(ids(s), (std::vector<std::int64_t>{5}));
}

TEST(StoreEntries, UpdateAndDeleteBindInOrderAndIgnoreUnknownIds) {
    TempDir dir;
    const auto s = quick_store(dir.file("log.db"));
    s.init_db();
    s.insert_entry("2024-03-05", "Training", 1.5);
    s.insert_entry("2024-03-06", "Kasse", 2.0);

    // An unknown id changes nothing: update_entry reports 0 rows and delete_entry raises no error.
    EXPECT_EQ(s.update_entry(99, "2030-01-01", "nichts", 9.0), 0);
    s.delete_entry(99);
    // Date, activity and hours must each land in their own column of row 1 only; row 2 keeps
    // Kasse.
    EXPECT_EQ(s.update_entry(1, "2024-04-01", "Platzwart", 4.25), 1);

    const auto rows = s.list_entries();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[0].datum, Datum(std::string("2024-04-01")));
    EXPECT_EQ(rows[0].taetigkeit, "Platzwart");
    EXPECT_EQ(rows[0].stunden, 4.25);
    EXPECT_EQ(rows[1].id, 2);
    EXPECT_EQ(rows[1].taetigkeit, "Kasse");
}

TEST(StoreEntries, ValuesComeBackWithTheColumnsAffinity) {
    // typed is what goes in, stored is the Datum variant list_entries gives back, and shown is its
    // datum_text form.
    struct Case {
        std::string typed;
        Datum stored;
        std::string shown;
    };
    // NUMERIC affinity turns text that reads as a number into one: ' 2024 ' loses its spaces, and
    // '12.0' and '1e3' become the integers 12 and 1000 because they have no fraction. '1,5',
    // '0x10' and 'inf' are not SQLite numbers and stay text.
    const std::vector<Case> cases = {
        {"2024-03-05", std::string("2024-03-05"), "2024-03-05"},
        {"05.03.2024", std::string("05.03.2024"), "05.03.2024"},
        {"2024", std::int64_t{2024}, "2024"},
        {" 2024 ", std::int64_t{2024}, "2024"},
        {"007", std::int64_t{7}, "7"},
        {"12.0", std::int64_t{12}, "12"},
        {"1e3", std::int64_t{1000}, "1000"},
        {"-3", std::int64_t{-3}, "-3"},
        {"12.5", 12.5, "12.5"},
        {".5", 0.5, "0.5"},
        {"1e20", 1e20, "1e+20"},
        {"1,5", std::string("1,5"), "1,5"},
        {"0x10", std::string("0x10"), "0x10"},
        {"inf", std::string("inf"), "inf"},
        {"", std::string(""), ""},
    };
    TempDir dir;
    const std::string db = dir.file("log.db");
    const auto s = quick_store(db);
    s.init_db();
    // Each row's activity is its case index, which matches rows back to cases after list_entries
    // reorders them by date.
    for (std::size_t i = 0; i < cases.size(); ++i)
        s.insert_entry(cases[i].typed, std::to_string(i), 1.0);

    std::map<std::string, core::Arbeitseinsatz> by_index;
    for (auto& e : s.list_entries())
        by_index[e.taetigkeit] = e;
    // An equal size shows that no row is missing and no two rows shared an index.
    ASSERT_EQ(by_index.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& row = by_index[std::to_string(i)];
        EXPECT_EQ(row.datum, cases[i].stored) << "typed '" << cases[i].typed << "'";
        EXPECT_EQ(core::datum_text(row.datum), cases[i].shown)
            << "typed '" << cases[i].typed << "'";
    }

    // A view without data is still the empty text, never NULL; digits stay text
    // in the activity; whole hours are reals; NaN is kept as NULL.
    s.insert_entry(std::string_view{}, std::string_view{}, 3.0);
    // SQLite stores a bound NaN as NULL, and reading must turn that NULL back into NaN; infinity
    // stays a real.
    s.insert_entry("2024-03-05", "0042", std::numeric_limits<double>::quiet_NaN());
    s.insert_entry("2024-03-05", "inf", std::numeric_limits<double>::infinity());
    // The WHERE keeps only the three rows added after the cases, whose ids come after the first
    // cases.size() ids.
    EXPECT_EQ(column(db, "SELECT typeof(datum) || typeof(taetigkeit) || typeof(stunden) "
                         "FROM arbeitseinsaetze WHERE id > " +
                             std::to_string(cases.size())),
              (std::vector<std::string>{"texttextreal", "texttextnull", "texttextreal"}));
    // March 2024 holds case 0 and the NaN and infinity rows; the row with the empty date belongs
    // to no month.
    const auto rows = s.list_entries(Monat{2024, 3});
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) {
        if (row.taetigkeit == "0042") {
            // NaN never equals itself, so only isnan can check it.
            EXPECT_TRUE(std::isnan(row.stunden));
        } else if (row.taetigkeit == "inf") {
            EXPECT_EQ(row.stunden, std::numeric_limits<double>::infinity());
        }
    }
}

TEST(StoreEntries, CompactListHoldsWhatListEntriesReturnsInTheSameOrder) {
    TempDir dir;
    const auto s = quick_store(dir.file("log.db"));
    s.init_db();
    // The rows mix a number as the date, an empty activity, negative and NaN hours, non-ASCII
    // text, a 300-character activity and a date with a time.
    s.insert_entry("2024-03-05", "Training", 1.5);
    s.insert_entry("2024", "Zahl als Datum", 2.0);
    s.insert_entry("12.5", "", -0.25);
    s.insert_entry("", "Grüße, Übungsleiter ✎", std::numeric_limits<double>::quiet_NaN());
    s.insert_entry("2024-03-01 10:00", std::string(300, 'x'), 0.0);
    s.insert_entry("2024-03-31", "März", 4.0);

    // Read into a list that held other rows before: none of them may remain.
    store::EinsatzListe table;
    s.list_entries_into(table, Monat{2024, 2});
    // The unfiltered read of all six rows comes before the March read of three, so the second read
    // must also drop rows beyond its own count.
    for (const std::optional<Monat>& filter :
         {std::optional<Monat>(), std::optional(Monat{2024, 3})}) {
        s.list_entries_into(table, filter);
        const auto rows = s.list_entries(filter);
        ASSERT_EQ(table.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // at builds a whole Arbeitseinsatz, while id, datum_text, taetigkeit and stunden read
            // single fields; both forms must agree with list_entries row by row.
            const core::Arbeitseinsatz entry = table.at(i);
            EXPECT_EQ(entry.id, rows[i].id);
            EXPECT_EQ(table.id(i), rows[i].id);
            EXPECT_EQ(entry.datum, rows[i].datum) << "row " << i;
            EXPECT_EQ(table.datum_text(i), core::datum_text(rows[i].datum));
            EXPECT_EQ(entry.taetigkeit, rows[i].taetigkeit);
            EXPECT_EQ(table.taetigkeit(i), rows[i].taetigkeit);
            // NaN hours are checked with isnan in both forms, since NaN compares unequal to
            // itself.
            for (const double stunden : {entry.stunden, table.stunden(i)}) {
                if (std::isnan(rows[i].stunden))
                    EXPECT_TRUE(std::isnan(stunden));
                else
                    EXPECT_EQ(stunden, rows[i].stunden);
            }
        }
        // at is bounds-checked: one past the end throws std::out_of_range.
        EXPECT_THROW(table.at(rows.size()), std::out_of_range);
    }
    // March 2024 holds 2024-03-05, 2024-03-01 10:00 and 2024-03-31, so three rows remain after the
    // six-row read before it.
    EXPECT_EQ(table.size(), 3u); // the last read: March 2024
}

TEST(StoreEntries, DatumTextWritesEachStoredKind) {
    // Doubles must print without padding digits, e.g. 1.0/3.0 as sixteen threes and 1e20 in
    // exponent form. The int64 minimum keeps all its digits, and text comes back unchanged, spaces
    // included.
    const std::vector<std::pair<Datum, std::string>> cases = {
        {std::string("2024-03-05"), "2024-03-05"},
        {std::string(" a b "), " a b "},
        {std::int64_t{2024}, "2024"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {12.5, "12.5"},
        {-0.25, "-0.25"},
        {1e20, "1e+20"},
        {1.0 / 3.0, "0.3333333333333333"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& [datum, text] : cases)
        EXPECT_EQ(core::datum_text(datum), text);
}

// Which month a stored date belongs to, "" for none. SQLite's date rules.
TEST(StoreMonths, StoredDatesBelongToTheMonthSqliteReadsInThem) {
    // SQLite reads 'now' in any letter case as the current UTC time, so that month is taken while
    // the test runs.
    const std::string now = current_utc_month();
    // Time-only values fall on 2000-01-01, and an offset moves the time to UTC first, so
    // 00:30+01:00 lands on the day before. The integer 2460000 is read as a Julian day, and
    // anything outside SQLite's date forms gets no month, including a leading space, one-digit
    // fields or a bare year.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2024-03-05", "2024-03"},
        {"2024-03-31", "2024-03"},
        {"2024-02-29", "2024-02"},
        // A day past the month's end (up to 31) is not carried into the next
        // month by the SQLite of Debian 12 (3.40): strftime reads the fields
        // as written when no modifier is given.
        {"2024-02-30", "2024-02"},
        {"2023-02-29", "2023-02"},
        {"2024-04-31", "2024-04"},
        {"2024-03-05 10:00", "2024-03"},
        {"2024-03-05T10:00", "2024-03"},
        {"2024-03-05 10:00:30", "2024-03"},
        {"2024-03-05 10:00:30.250", "2024-03"},
        {"2024-03-05 ", "2024-03"},
        {"2024-03-31 23:30Z", "2024-03"},
        {"2024-01-01 00:30+01:00", "2023-12"}, // UTC is the day before
        {"2024-03-31 23:30-01:00", "2024-04"},
        {"now", now},
        {"NoW", now},
        {"12:30", "2000-01"},
        {"12:30:15", "2000-01"},
        {"2460000", "2023-02"}, // a Julian day number
        {"2024-3-5", ""},
        {"5.3.2024", ""},
        {"05.03.2024", ""},
        {"2024/03/05", ""},
        {"20240305", ""},
        {"", ""},
        {" 2024-03-05", ""},
        {" now", ""},
        {"2024-00-10", ""},
        {"2024-13-01", ""},
        {"2024-03-00", ""},
        {"2024-03-32", ""},
        {"12024-03-05", ""},
        {"2024-03-05 10", ""},
        {"2024-03-05x", ""},
        {"2024-03-05Z", ""},
        {"2024", ""},
        {"12.5", ""},
        {"-5", ""},
    };
    TempDir dir;
    const auto s = quick_store(dir.file("log.db"));
    s.init_db();
    std::map<std::string, std::set<std::string>> expected; // month -> case indices
    // Naming March here makes sure its check always runs, whatever months the cases hold.
    expected["2024-03"];
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Cases with an empty expected month are still stored, but no month may list them.
        s.insert_entry(cases[i].first, std::to_string(i), 1.0);
        if (!cases[i].second.empty())
            expected[cases[i].second].insert(std::to_string(i));
    }
    EXPECT_EQ(s.list_entries().size(), cases.size());

    // Index sets are turned back into the typed dates, so a mismatch shows which dates ended up
    // where.
    const auto describe = [&](const std::set<std::string>& indices) {
        std::string text;
        for (const auto& i : indices)
            text += "'" + cases[std::stoul(i)].first + "' ";
        return text;
    };
    for (const auto& [month, indices] : expected) {
        // The month text is split at fixed places: '2023-12' gives year 2023 and month 12.
        const Monat monat{std::stoi(month.substr(0, 4)), std::stoi(month.substr(5, 2))};
        std::set<std::string> listed, statement;
        // list_entries with a month and month_entries must pick exactly the same rows.
        for (const auto& e : s.list_entries(monat))
            listed.insert(e.taetigkeit);
        for (const auto& e : s.month_entries(monat))
            statement.insert(e.taetigkeit);
        EXPECT_EQ(describe(listed), describe(indices)) << "list_entries for " << month;
        EXPECT_EQ(describe(statement), describe(indices)) << "month_entries for " << month;
    }

    // A month out of range, or a year with no four-digit form, finds nothing.
    for (const Monat& monat :
         {Monat{2024, 0}, Monat{2024, 13}, Monat{24, 3}, Monat{-2024, 3}, Monat{12024, 3}}) {
        EXPECT_TRUE(s.list_entries(monat).empty()) << monat.jahr << "-" << monat.monat;
        EXPECT_TRUE(s.month_entries(monat).empty());
    }
}

TEST(StoreMonths, MonatWritesWhatStrftimeWrites) {
    // monat_text pads to two digits and jahr_text to four, as %m and %Y do, so the year 999
    // becomes '0999'.
    EXPECT_EQ((Monat{2024, 3}.monat_text()), "03");
    EXPECT_EQ((Monat{2024, 3}.jahr_text()), "2024");
    EXPECT_EQ((Monat{999, 12}.monat_text()), "12");
    EXPECT_EQ((Monat{999, 12}.jahr_text()), "0999");
}

TEST(StoreOrder, ListIsNewestFirstWithNumbersLastAndMonthIsOldestFirst) {
    TempDir dir;
    const auto s = quick_store(dir.file("log.db"));
    s.init_db();
    // After NUMERIC affinity, '12.5' is stored as a real and '2024' as an integer; the other
    // values stay text.
    for (const char* datum : {"2024-03-05", "12.5", "2024-10-01", "5.3.2024", "2024",
                              "2024-03-05 10:00", "2024-03-31", "2024-02-30", "2024-03-05T10:00"})
        s.insert_entry(datum, "", 1.0);

    std::vector<std::string> listed;
    for (const auto& e : s.list_entries())
        listed.push_back(core::datum_text(e.datum));
    // SQLite sorts numbers below text, so descending order puts every text first. Among the texts,
    // '5.3.2024' is highest because '5' > '2', and 'T' is above a space. The integer 2024 then
    // comes before the real 12.5 by value.
    EXPECT_EQ(listed, (std::vector<std::string>{"5.3.2024", "2024-10-01", "2024-03-31",
                                                "2024-03-05T10:00", "2024-03-05 10:00",
                                                "2024-03-05", "2024-02-30", "2024", "12.5"}));

    std::vector<std::string> month;
    // month_entries sorts ascending and leaves out '2024-02-30', which belongs to February, as
    // well as the values with no month.
    for (const auto& e : s.month_entries(Monat{2024, 3}))
        month.push_back(core::datum_text(e.datum));
    const std::vector<std::string> ascending = {"2024-03-05", "2024-03-05 10:00",
                                                "2024-03-05T10:00", "2024-03-31"};
    EXPECT_EQ(month, ascending);

    std::vector<std::string> filtered;
    for (const auto& e : s.list_entries(Monat{2024, 3}))
        filtered.push_back(core::datum_text(e.datum));
    // list_entries with a month keeps its newest-first order, which is the month statement
    // reversed.
    EXPECT_EQ(filtered, std::vector<std::string>(ascending.rbegin(), ascending.rend()));
}

TEST(StoreOrder, EqualDatesComeNewestEntryFirstInTheListAndOldestFirstInTheMonth) {
    TempDir dir;
    const auto s = quick_store(dir.file("log.db"));
    s.init_db();
    // Ids 1..6; the equal dates are entered out of id order on purpose by
    // updating an older row to the shared date.
    for (const char* datum : {"2024-03-05", "2024-03-09", "2024-03-05", "2024", "2024", "x"})
        s.insert_entry(datum, "", 1.0);
    // Rows 6 ('x') and 2 ('2024-03-09') take the date of rows 1 and 3, so March's four equal dates
    // belong to ids 1, 2, 3 and 6.
    s.update_entry(6, "2024-03-05", "", 1.0);
    s.update_entry(2, "2024-03-05", "", 1.0);

    std::vector<std::int64_t> listed;
    for (const auto& e : s.list_entries())
        listed.push_back(e.id);
    // Equal dates go by id descending (6, 3, 2, 1), then the two integer 2024 rows as 5, 4 after
    // all the text dates.
    EXPECT_EQ(listed, (std::vector<std::int64_t>{6, 3, 2, 1, 5, 4}));
    std::vector<std::int64_t> march;
    for (const auto& e : s.list_entries(Monat{2024, 3}))
        march.push_back(e.id);
    EXPECT_EQ(march, (std::vector<std::int64_t>{6, 3, 2, 1}));

    std::vector<std::string> statement; // month_entries has no id: tell rows apart by activity
    // Setting each activity to its id makes the statement's tie order visible; ascending ids 1, 2,
    // 3, 6 are expected.
    for (std::int64_t id : {1, 2, 3, 6})
        s.update_entry(id, "2024-03-05", std::to_string(id), 1.0);
    for (const auto& e : s.month_entries(Monat{2024, 3}))
        statement.push_back(e.taetigkeit);
    EXPECT_EQ(statement, (std::vector<std::string>{"1", "2", "3", "6"}));
}

TEST(StoreProfile, SettingsFallBackOnlyWhenTheKeyHasNoRow) {
    TempDir dir;
    const std::string db = dir.file("log.db");
    const auto s = quick_store(db);
    s.init_db();
    // With no row for the key, the fallback applies, and the fallback defaults to the empty text.
    EXPECT_EQ(s.get_setting("name"), "");
    EXPECT_EQ(s.get_setting("name", "Unbekannt"), "Unbekannt");

    // A row whose value is empty, written directly by SQL, must win over the fallback.
    exec(db, "INSERT INTO einstellungen VALUES ('verein', '')");
    EXPECT_EQ(s.get_setting("verein", "Sportverein"), "");

    // The second save must replace both values; the count below shows one row per key.
    s.save_profile("Anna", "TSV");
    s.save_profile("Jürgen Müller", "SV Grün-Weiß 1920");
    EXPECT_EQ(s.get_setting("name", "Unbekannt"), "Jürgen Müller");
    EXPECT_EQ(s.get_setting("verein", "Sportverein"), "SV Grün-Weiß 1920");
    EXPECT_EQ(column(db, "SELECT schluessel || '=' || count(*) FROM einstellungen "
                         "GROUP BY schluessel ORDER BY schluessel"),
              (std::vector<std::string>{"name=1", "verein=1"}));
}

// Restores the working directory when it goes.
// The free functions follow the working directory, which only a child
// process may change here.
TEST(StoreWorkingDirectory, FreeFunctionsUseTheFileInTheCurrentDirectory) {
    TempDir first, second;
    // check records a failed condition under a name in the vector given to it, rather than
    // asserting inside the child's body.
    const auto check = [](std::vector<std::string>& failures, bool ok, const char* what) {
        if (!ok)
            failures.push_back(what);
    };
    std::vector<std::string> failures;
    // chdir runs only in the child, so the test process keeps its own working directory.
    ASSERT_TRUE(run_in_child(
        [&] { return chdir(first.path().c_str()) == 0; },
        [&](std::vector<std::string>& found) {
            store::init_db();
            store::save_profile("Anna", "TSV");
            store::insert_entry("2024-03-05", "Training", 1.5);
            store::insert_entry("2024-03-06", "Kasse", 2.0);
            // Row 2 gets 2024-03-07 and 2.5 hours and row 1 is deleted, so March ends with a
            // single row of 2.5 hours.
            check(found, store::update_entry(2, "2024-03-07", "Kasse", 2.5) == 1, "update");
            store::delete_entry(1);
            check(found, store::get_setting("name") == "Anna", "profile");
            const auto month = store::month_entries(Monat{2024, 3});
            check(found, month.size() == 1 && month[0].stunden == 2.5, "month");
            check(found, store::list_entries(Monat{2024, 3}).size() == 1, "list");
        },
        failures));
    // The database file named store::DB_NAME must now exist in the first directory.
    EXPECT_TRUE(std::filesystem::exists(first.path() / store::DB_NAME));
    // Another directory is another, empty database.
    ASSERT_TRUE(run_in_child([&] { return chdir(second.path().c_str()) == 0; },
                             [&](std::vector<std::string>& found) {
                                 // The second directory has no tables yet, so list_entries must
                                 // throw store::Error; reaching the next line counts as a failure.
                                 try {
                                     store::list_entries();
                                     found.push_back("a list without tables");
                                 } catch (const store::Error&) {
                                 }
                                 // Once init_db has run in this directory, the same query gives an
                                 // empty list instead of an error.
                                 store::init_db();
                                 check(found, store::list_entries().empty(), "empty list");
                             },
                             failures));
    // Findings from both children end up in failures, so an empty vector means every check passed.
    EXPECT_EQ(failures, std::vector<std::string>{});
}

} // namespace
