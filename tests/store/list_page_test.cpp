// The whole list read a page at a time, and the compact list's own idea of
// that order, against SQLite's ORDER BY on dates of every kind SQLite holds.
#include "store/invalid_dates.h"
#include "store/month_index.h"
#include "store/store.h"
#include "tests/store/store_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace store_test;

// Dates of every kind and the ties between them: equal texts under several
// ids, an integer and a real of the same value, numbers beyond 2^53 where a
// real no longer tells neighbours apart, NULLs, BLOBs, and texts that are
// prefixes of each other, also beyond the bytes the indexes hold of a date.
constexpr const char* odd_dates[] = {
    "'2024-03-05'",
    "'2024-03-05'",
    "2024",
    "2024.0",
    "'2024-03-05'",
    "12.5",
    "-3",
    "NULL",
    "9007199254740993",
    "9007199254740992.0",
    "x'00ff'",
    "x''",
    "''",
    "'ab'",
    "'abc'",
    "'b'",
    "NULL",
    "x'00'",
    "'2024-03-05 10:00'",
    "-0.5",
    "'2024-03-05' || hex(zeroblob(123))",
    "'2024-03-05' || hex(zeroblob(123)) || 'x'",
    "'2024-03-05' || hex(zeroblob(100)) || 'y' || hex(zeroblob(100))",
    "CAST(hex(zeroblob(200)) AS BLOB)",
};

class ListPage : public ::testing::Test {
protected:
    void SetUp() override {
        s.init_db();
        for (const char* datum : odd_dates)
            exec(db, std::string("INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) "
                                 "VALUES (") +
                         datum + ", 'Training', 1.5)");
    }
    std::vector<std::string> sqlite_order() const {
        return column(db, "SELECT id FROM arbeitseinsaetze ORDER BY datum DESC, id DESC");
    }
    static std::vector<std::string> ids(const store::EinsatzListe& rows) {
        std::vector<std::string> result;
        for (std::size_t row = 0; row < rows.size(); ++row)
            result.push_back(std::to_string(rows.id(row)));
        return result;
    }

    TempDir dir;
    std::string db = dir.file("log.db");
    store::Store s = quick_store(db);
};

TEST_F(ListPage, PagesOfAnySizeMakeSQLitesOrderWithoutGapsOrRepeats) {
    for (const std::size_t page : {1, 2, 3, 7, 100}) {
        store::EinsatzListe rows;
        std::size_t pages = 0;
        while (s.list_page_into(rows, page) == page)
            ++pages;
        EXPECT_EQ(ids(rows), sqlite_order()) << "page size " << page;
        EXPECT_LE(pages, std::size(odd_dates) / page) << "page size " << page;
    }
}

TEST_F(ListPage, TheListOrdersAndPlacesRowsAsSQLiteDoes) {
    store::EinsatzListe rows;
    s.list_page_into(rows, 100);
    ASSERT_EQ(ids(rows), sqlite_order());
    for (std::size_t a = 0; a < rows.size(); ++a) {
        for (std::size_t b = 0; b < rows.size(); ++b)
            EXPECT_EQ(rows.before(a, rows, b), a < b) << "rows " << a << " and " << b;
        // Taken out and put back where place_of says, it lands where it was.
        store::EinsatzListe without;
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (row != a)
                without.insert(without.size(), rows, row);
        EXPECT_EQ(without.place_of(rows, a), a) << "row " << a;
    }
}

// A date of any length is stored whole, while the indexes hold no more than
// its first 256 bytes: dates that share those are listed, as equal dates
// are, by entry, and the list pages and places them as it orders them.
TEST(LongDates, TheIndexesHoldTheirBeginningAndEqualBeginningsAreOrderedByEntry) {
    TempDir dir;
    const std::string db = dir.file("log.db");
    const store::Store s = quick_store(db);
    s.init_db();
    const std::string shared(256, 'a');
    const std::string megabyte = shared + std::string(1'000'000, 'b');
    s.insert_entry(shared + "z", "", 1.0);
    s.insert_entry(megabyte, "", 1.0);
    s.insert_entry(shared, "", 1.0);
    s.insert_entry("2024-03-05", "", 1.0);

    store::EinsatzListe rows;
    while (s.list_page_into(rows, 1) == 1) {
    }
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ((std::vector<std::int64_t>{rows.id(0), rows.id(1), rows.id(2), rows.id(3)}),
              (std::vector<std::int64_t>{2, 1, 3, 4}));
    for (std::size_t a = 0; a < rows.size(); ++a)
        for (std::size_t b = 0; b < rows.size(); ++b)
            EXPECT_EQ(rows.before(a, rows, b), a < b) << "rows " << a << " and " << b;
    EXPECT_EQ(rows.datum_text(0), megabyte);
    EXPECT_EQ(s.count_invalid_dates(), 3u);

    EXPECT_EQ(column(db, "SELECT count(*) FROM dbstat WHERE pagetype = 'overflow' AND name IN ('" +
                             std::string(store::month_index::name) + "', '" +
                             store::invalid_dates::name + "')"),
              std::vector<std::string>{"0"});
}

TEST(CompactList, RemovedRowsLeaveTheOthersTextsIntactAcrossACompaction) {
    const auto hours_kind = [](std::int64_t id) { return core::HoursKind(id % 3); };
    store::EinsatzListe rows;
    for (int i = 0; i < 50; ++i) {
        const std::string datum = std::to_string(i);
        rows.add(i, std::string_view(datum), std::string(500, static_cast<char>('a' + i % 26)), i,
                 store::EinsatzListe::Kind::text,
                 hours_kind(i));
    }
    rows.resize_down(40);
    for (int i = 0; i < 30; ++i) // more than half of the texts become garbage
        rows.erase(rows.size() / 2);
    store::EinsatzListe copy;
    copy.insert(0, rows, 0);
    rows.trim();
    ASSERT_EQ(rows.size(), 10u);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const int id = static_cast<int>(rows.id(row));
        EXPECT_LT(id, 40);
        EXPECT_EQ(rows.datum_text(row), std::to_string(id));
        EXPECT_EQ(rows.taetigkeit(row), std::string(500, static_cast<char>('a' + id % 26)));
        EXPECT_EQ(rows.hours_kind(row), hours_kind(id));
        EXPECT_EQ(rows.kind(row), store::EinsatzListe::Kind::text);
    }
    EXPECT_EQ(copy.taetigkeit(0), rows.taetigkeit(0));
    EXPECT_EQ(copy.hours_kind(0), rows.hours_kind(0));
}

// Rows added never move the texts before them, over many buffers, a text
// longer than any buffer and empty texts; a cleared list reuses its buffers
// for rows of other sizes, and a trimmed one keeps every text.
TEST(CompactList, TextsStayInPlaceAsRowsAreAddedAndBuffersAreReused) {
    const auto activity = [](int i) {
        return i == 700 ? std::string(3'000'000, 'x')
                        : std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    };
    store::EinsatzListe rows;
    for (int round = 0; round < 2; ++round) {
        const int count = round == 0 ? 50'000 : 20'000;
        rows.add(0, std::string_view("2025-01-01"), "erste", 1.0);
        const char* first = rows.datum_text(0).data();
        for (int i = 1; i < count; ++i)
            rows.add(i, std::string_view(i % 5 == 0 ? "" : "2025-03-05"), activity(i + round), 1.0);
        EXPECT_EQ(rows.datum_text(0).data(), first) << "round " << round;
        if (round == 1)
            rows.trim();
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(count));
        for (int i = 1; i < count; ++i) {
            ASSERT_EQ(rows.datum_text(i), i % 5 == 0 ? "" : "2025-03-05") << i;
            ASSERT_EQ(rows.taetigkeit(i), activity(i + round)) << i;
        }
        EXPECT_EQ(rows.taetigkeit(0), "erste");
        rows.clear();
    }
}

// The kept connection: the store's own writes, through any copy, are no
// change from elsewhere; another connection's are. A snapshot's reads see one
// state of the file; in SQLite's rollback journal mode another program's
// commit waits for its end, and a write of the store's own inside it fails.
TEST_F(ListPage, AKeptConnectionTellsOwnWritesFromOthers) {
    store::Store kept = quick_store(db);
    kept.keep_connection();
    const auto version = [&] { return store::Store::Snapshot(kept).data_version(); };
    const std::int64_t start = version();
    kept.insert_entry("2024-03-05", "eigen", 1.0);
    const store::Store copy = kept;
    copy.delete_entry(1);
    ASSERT_TRUE(copy.apply_change({2, copy.stored_entry(2), std::nullopt}) ==
                store::Checked::written);
    EXPECT_EQ(kept.total_hours(), kept.total_hours()) << "the sum's function is made afresh";
    EXPECT_EQ(version(), start) << "the store's own writes";

    s.insert_entry("2024-03-06", "fremd", 2.0); // its own connection: another program
    const std::int64_t after = version();
    EXPECT_NE(after, start);
    EXPECT_EQ(version(), after);

    {
        const store::Store::Snapshot snapshot(kept);
        store::EinsatzListe first, second;
        kept.list_page_into(first, 5);
        EXPECT_THROW(s.insert_entry("2024-03-07", "fremd", 2.0), store::Error)
            << "rollback journal mode: the commit waits for the snapshot";
        EXPECT_THROW(kept.insert_entry("2024-03-07", "eigen", 2.0), store::Error);
        kept.list_page_into(second, 5);
        EXPECT_EQ(ids(first), ids(second));
    }
    s.insert_entry("2024-03-07", "fremd", 2.0);
    EXPECT_NE(version(), after);
    EXPECT_THROW(store::Store::Snapshot{s}, std::logic_error) << "no kept connection";
}

} // namespace
