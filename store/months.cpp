// The months that hold at least one entry, found through the index on
// `datum` by stepping from one written month to the next instead of reading
// every row.
#include "store/month_index.h"
#include "store/rows.h"
#include "store/store.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sqlite3.h>

namespace store {
namespace {

using namespace month_index;

bool has_index(sql::Connection& db) {
    sql::Statement stmt(db, month_index::exists);
    return stmt.step();
}

// Whether strftime places a row in a month, asked of many months through
// statements prepared once.
class MonthProbes {
public:
    explicit MonthProbes(sql::Connection& db) : statements_(db, exists_entry, first_row) {}

    // The month's probes, its own written dates first, as those hold its
    // rows nearly always.
    bool any_in(const core::Monat& monat) {
        std::vector<Probe> all = probes(monat);
        const std::string own = monat.jahr_text() + "-" + monat.monat_text();
        std::stable_partition(all.begin(), all.end(), [&](const Probe& p) {
            return p.kind == Probe::Kind::texts && p.lo == own;
        });
        statements_.set_months(monat);
        for (const Probe& probe : all) {
            sql::Statement& stmt = statements_.bound(probe);
            const bool found = stmt.step();
            stmt.reset();
            if (found)
                return true;
        }
        return false;
    }

private:
    ProbeStatements statements_;
};

// The written months among the texts (or blobs) of the index, and the
// months next to each, which a time zone or a day past the month's end
// can reach. A written month whose first value strftime places in it has
// an entry: it goes into `months` and needs no further question.
void written_months(sql::Connection& db, bool blobs, std::set<core::Monat>& months,
                    std::set<core::Monat>& candidates) {
    sql::Statement next(db, month_index::next_value);
    const int kind = blobs ? SQLITE_BLOB : SQLITE_TEXT;
    std::string from;
    for (;;) {
        if (blobs)
            next.bind_blob(1, from);
        else
            next.bind(1, from);
        // Each later `from` ends in a NUL byte: a bound text that reads as a
        // number ("2025", "0") would be compared as that number, under the
        // column's affinity. The NUL keeps it a text and passes over no more
        // than the text without it, which is too short to be a date.
        if (!next.step() || next.column_type(0) != kind)
            return;
        const Step step = step_after(next.column_view(0));
        const std::optional<core::Monat> placed =
            next.column_type(1) == SQLITE_NULL ? std::nullopt : read_month(next.column_view(1));
        next.reset();
        if (step.kind == Step::Kind::done)
            return;
        if (step.kind == Step::Kind::jump) {
            from = step.text + '\0';
            continue;
        }
        const core::Monat written = written_month(step.text);
        if (placed == written)
            months.insert(written);
        if (written.monat >= 1 && written.monat <= 12)
            for (const core::Monat& monat : {written.vorher(), written, written.nachher()})
                if (indexable(monat))
                    candidates.insert(monat);
        from = after_prefix(step.text) + '\0';
    }
}

// The months of the dates stored as numbers (Julian days): the first
// number, its month, then the first number of a later month, and so on.
void number_months(sql::Connection& db, std::set<core::Monat>& months) {
    sql::Statement next(db, month_index::next_value);
    double from = -std::numeric_limits<double>::infinity();
    for (;;) {
        next.bind(1, from);
        if (!next.step())
            return;
        const int type = next.column_type(0);
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
            return;
        const double value = next.column_double(0);
        const std::optional<core::Monat> monat =
            next.column_type(1) == SQLITE_NULL ? std::nullopt : read_month(next.column_view(1));
        next.reset();
        // strftime reads a day from 0 (4713 BC) up to the end of the year
        // 9999; the years before 0000 have no four-digit form.
        double after = 0.0;
        if (monat) {
            months.insert(*monat);
            after = julian_day(monat->nachher());
        } else if (value >= 0.0) {
            if (value >= julian_day({10000, 1}))
                return;
            after = julian_day({0, 1});
        }
        // A day is read to the millisecond: a number a little below the
        // next month may still fall into it, and the step finds it then.
        from =
            std::max(after - 1e-6, std::nextafter(value, std::numeric_limits<double>::infinity()));
    }
}

} // namespace

std::vector<core::Monat> Store::months_with_entries() const {
    sql::Connection db(path_, busy_timeout_ms_);
    sql::Transaction snapshot(db); // all steps on one state of the file
    std::set<core::Monat> months;
    if (!has_index(db)) {
        sql::Statement scan(db, month_index::scan_months);
        while (scan.step())
            if (scan.column_type(0) == SQLITE_TEXT)
                if (const auto monat = read_month(scan.column_view(0)))
                    months.insert(*monat);
    } else {
        number_months(db, months);
        // Months where a text or blob can fall, each then asked whether a
        // row falls there: the written months and their neighbours, the
        // current month (now) and those of a time of day alone.
        std::set<core::Monat> candidates = {{2000, 1}, {1999, 12}};
        {
            sql::Statement now(db, "SELECT strftime('%Y-%m', 'now')");
            if (now.step())
                if (const auto monat = read_month(now.column_view(0)))
                    candidates.insert(*monat);
        }
        written_months(db, false, months, candidates);
        written_months(db, true, months, candidates);
        MonthProbes probes(db);
        for (const core::Monat& monat : candidates)
            if (!months.count(monat) && probes.any_in(monat))
                months.insert(monat);
    }
    snapshot.commit();
    return {months.rbegin(), months.rend()};
}

std::vector<core::Monat> Store::months_after_change(const std::vector<core::Monat>& months,
                                                    const core::StoredChange& change) const {
    sql::Connection db(path_, busy_timeout_ms_);
    sql::Transaction snapshot(db); // all steps on one state of the file
    if (!has_index(db))
        return months_with_entries();
    std::set<core::Monat> now(months.begin(), months.end());
    sql::Statement month_of(db, "SELECT strftime('%Y-%m', ?)");
    MonthProbes probes(db);
    for (const std::optional<core::StoredEntry>& row : {change.before, change.after}) {
        if (!row)
            continue;
        bind_value(month_of, 1, row->datum);
        const std::optional<core::Monat> monat =
            month_of.step() && month_of.column_type(0) != SQLITE_NULL
                ? read_month(month_of.column_view(0))
                : std::nullopt;
        month_of.reset();
        if (!monat || !indexable(*monat))
            continue; // a date in no month that a list can show
        if (probes.any_in(*monat))
            now.insert(*monat);
        else
            now.erase(*monat);
    }
    snapshot.commit();
    return {now.rbegin(), now.rend()};
}

} // namespace store
