/*
 * Checks how core::datum_art sorts typed date texts into three kinds, using one shared table. The
 * same table is checked against SQLite: after storage through a DATE column, strftime must yield a
 * four-digit year and a month exactly for texts not judged ohne_monat. Each value read back and
 * shown through datum_text must keep its kind. A separate test checks that plain_day accepts only
 * real calendar days written as YYYY-MM-DD.
 */
#include "core/datum.h"
#include "store/sqlite.h"
#include "store/store.h"

#include <gtest/gtest.h>

namespace {

using core::DatumArt;

// A typed text and the kind it must be judged as.
struct Case {
    const char* typed;
    DatumArt art;
};

// Typed texts, stored through a DATE column as the store stores them.
constexpr Case cases[] = {
    {"2025-03-05", DatumArt::tag},
    {"2024-02-29", DatumArt::tag},
    {"0001-01-01", DatumArt::tag},
    {"2025-03-05 10:00", DatumArt::monat_ohne_tag},
    {"2025-03-05T10:00:30.25Z", DatumArt::monat_ohne_tag},
    {"2024-01-01 00:30+01:00", DatumArt::monat_ohne_tag},
    {"2025-03-05 ", DatumArt::monat_ohne_tag},
    {"2025-02-30", DatumArt::monat_ohne_tag},
    {"2023-02-29", DatumArt::monat_ohne_tag},
    {"2025-04-31", DatumArt::monat_ohne_tag},
    {"10:00", DatumArt::monat_ohne_tag},
    {"NoW", DatumArt::monat_ohne_tag},
    {"2460000.5", DatumArt::monat_ohne_tag}, // a Julian day number of 2023
    {"15.03.2025", DatumArt::ohne_monat},
    {"", DatumArt::ohne_monat},
    {"2024", DatumArt::ohne_monat},
    {"12.5", DatumArt::ohne_monat},
    {" 2025-03-05", DatumArt::ohne_monat},
    {"2025-3-5", DatumArt::ohne_monat},
    {"2025-00-10", DatumArt::ohne_monat},
    {"2025-13-10", DatumArt::ohne_monat},
    {"2025-03-00", DatumArt::ohne_monat},
    {"2025-03-32", DatumArt::ohne_monat},
    {"20250305", DatumArt::ohne_monat},
    {"2025/03/05", DatumArt::ohne_monat},
    {"2025-03-05 10", DatumArt::ohne_monat},
    {"2025-03-05 10:00 Uhr", DatumArt::ohne_monat},
    {"-2025-03-05", DatumArt::ohne_monat},
    {"now ", DatumArt::ohne_monat},
    {"-5", DatumArt::ohne_monat},
    {"1e400", DatumArt::ohne_monat},
    {"0x10", DatumArt::ohne_monat},
};

// Each case is judged directly, with the text quoted in any failure message.
TEST(DatumArt, JudgesTypedDates) {
    for (const Case& c : cases)
        EXPECT_EQ(core::datum_art(c.typed), c.art) << '"' << c.typed << '"';
}

// SQLite itself decides which dates a month view finds: every date judged to
// have a month must have one there, and no other.
TEST(DatumArt, AgreesWithSqliteOnWhichDatesHaveAMonth) {
    store::sql::Connection db(":memory:", 1000);
    // A DATE column has numeric affinity, so texts such as "2024" or "12.5" may come back as
    // integer or real.
    db.exec("CREATE TABLE t (datum DATE)");
    for (const Case& c : cases) {
        // The table is emptied each time, so the query sees only the current case's row.
        db.exec("DELETE FROM t");
        store::sql::Statement insert(db, "INSERT INTO t VALUES (?)");
        insert.bind(1, std::string_view(c.typed));
        insert.run();
        store::sql::Statement query(
            db, "SELECT length(strftime('%Y', datum)) = 4 AND strftime('%m', datum) IS NOT NULL, "
                "typeof(datum), datum FROM t");
        ASSERT_TRUE(query.step());
        const bool has_month = query.column_int64(0) == 1;
        EXPECT_EQ(has_month, c.art != DatumArt::ohne_monat) << '"' << c.typed << '"';

        // Read back and shown as the store hands it out, the date keeps its kind.
        core::Datum stored;
        const std::string type = query.column_text(1);
        // The Datum is rebuilt from the stored storage class, matching what the store hands out.
        if (type == "integer")
            stored = query.column_int64(2);
        else if (type == "real")
            stored = query.column_double(2);
        else
            stored = query.column_text(2);
        EXPECT_EQ(core::datum_art(core::datum_text(stored)), c.art)
            << '"' << c.typed << "\" as " << type;
    }
}

TEST(DatumArt, PlainDayIsExactlyARealDay) {
    using namespace std::chrono;
    EXPECT_EQ(core::plain_day("2024-02-29"), year_month_day(2024y / February / 29d));
    // Each text fails plain_day for a different reason: a missing leap day (1900 is a century year
    // and not a leap year), a 30th of February, trailing space, unpadded parts, a five-digit year,
    // other separators, or a sign.
    for (const char* text : {"2023-02-29", "1900-02-29", "2025-02-30", "2025-03-05 ", "2025-3-05",
                             "2025-03-5", "20250-03-05", "2025_03_05", "+025-03-05"})
        EXPECT_FALSE(core::plain_day(text)) << text;
    // 2000 is divisible by 400, so its February 29 exists.
    EXPECT_TRUE(core::plain_day("2000-02-29"));
}

} // namespace
