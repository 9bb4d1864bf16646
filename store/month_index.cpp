#include "store/month_index.h"
#include "store/invalid_dates.h"
#include "store/rows.h"
#include "store/store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <sqlite3.h>

namespace store::month_index {
namespace {

using Kind = Probe::Kind;

// The texts that begin a date of this month as written: "2024-03"; years
// before the common era with a leading '-', which for the year 0 is the
// same year again ("-0000-03" is March of the year 0 to strftime).
std::vector<std::string> written(const core::Monat& monat) {
    std::vector<std::string> texts;
    char text[32];
    if (monat.jahr >= 0 && monat.jahr <= 9999)
        texts.push_back(monat.text());
    if (monat.jahr <= 0 && monat.jahr >= -9999) {
        std::snprintf(text, sizeof text, "-%04d-%02d", -monat.jahr, monat.monat);
        texts.emplace_back(text);
    }
    return texts;
}

// The text stretches of a span of months, sorted and without overlaps.
std::vector<std::pair<std::string, std::string>> text_stretches(const core::MonthSpan& span) {
    std::vector<std::pair<std::string, std::string>> stretches;
    for (core::Monat monat = span.first(); span.contains(monat); monat = monat.nachher()) {
        for (const std::string& before : written(monat.vorher()))
            stretches.emplace_back(before + "-28", before + "-32");
        for (const std::string& own : written(monat))
            stretches.emplace_back(own, after_prefix(own));
        for (const std::string& after : written(monat.nachher()))
            stretches.emplace_back(after + "-01", after + "-02");
    }
    if (span.contains({1999, 12}) || span.contains({2000, 1})) {
        for (int hour = 0; hour <= 24; ++hour) {
            char text[8];
            std::snprintf(text, sizeof text, "%02d:", hour);
            stretches.emplace_back(text, after_prefix(text));
        }
    }
    std::sort(stretches.begin(), stretches.end());
    std::vector<std::pair<std::string, std::string>> merged;
    for (auto& stretch : stretches) {
        if (!merged.empty() && stretch.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, stretch.second);
        else
            merged.push_back(std::move(stretch));
    }
    return merged;
}

} // namespace

double julian_day(const core::Monat& monat) {
    using namespace std::chrono;
    const sys_days first{year{monat.jahr} / month{static_cast<unsigned>(monat.monat)} / 1};
    return static_cast<double>(first.time_since_epoch().count()) + 2440587.5;
}

std::string after_prefix(std::string prefix) {
    ++prefix.back();
    return prefix;
}

bool indexable(const core::MonthSpan& span) {
    return span.jahr() >= 0 && span.jahr() <= 9999 && span.first().monat >= 1 &&
           span.last().monat <= 12;
}

std::vector<Probe> probes(const core::MonthSpan& span) {
    std::vector<Probe> result;
    // A day's margin on either side: strftime rounds a Julian day to the
    // millisecond, and a number just below the months may round into them.
    result.push_back({Kind::numbers, julian_day(span.first()) - 1.0,
                      julian_day(span.last().nachher()) + 1.0, {}, {}});
    const auto texts = text_stretches(span);
    for (const auto& [lo, hi] : texts)
        result.push_back({Kind::texts, 0.0, 0.0, lo, hi});
    // "NOW" and "now" sort after every stretch above, which begin with a
    // digit or '-'.
    result.push_back({Kind::now_text, 0.0, 0.0, {}, {}});
    for (const auto& [lo, hi] : texts)
        result.push_back({Kind::blobs, 0.0, 0.0, lo, hi});
    result.push_back({Kind::now_blob, 0.0, 0.0, {}, {}});
    return result;
}

std::optional<core::Monat> read_month(std::string_view text) {
    const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (text.size() != 7 || text[4] != '-' || !digit(0) || !digit(1) || !digit(2) || !digit(3) ||
        !digit(5) || !digit(6))
        return std::nullopt;
    const auto number = [&](std::size_t from, std::size_t count) {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    return core::Monat{number(0, 4), number(5, 2)};
}

Step step_after(std::string_view value) {
    // A written month is '-'? DDDD-DD. Walk `value` along that pattern; at
    // the first byte that leaves it, jump to the smallest text that could
    // still follow it.
    if (value.empty() || value[0] < '-')
        return {Step::Kind::jump, "-"};
    if (value[0] > '-' && value[0] < '0')
        return {Step::Kind::jump, "0"};
    if (value[0] > '9')
        return {Step::Kind::done, {}};
    const std::size_t start = value[0] == '-' ? 1 : 0;
    constexpr std::string_view pattern = "DDDD-DD"; // D: a digit
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const std::size_t at = start + i;
        if (at == value.size()) // a beginning of a written month: what follows it
            return {Step::Kind::jump, std::string(value) + '\0'};
        const char lowest = pattern[i] == 'D' ? '0' : '-';
        const char highest = pattern[i] == 'D' ? '9' : '-';
        if (value[at] < lowest)
            return {Step::Kind::jump, std::string(value.substr(0, at)) + lowest};
        if (value[at] > highest)
            return {Step::Kind::jump, after_prefix(std::string(value.substr(0, at)))};
    }
    return {Step::Kind::month, std::string(value.substr(0, start + pattern.size()))};
}

core::Monat written_month(std::string_view text) {
    const bool negative = text.front() == '-';
    const std::optional<core::Monat> monat = read_month(text.substr(negative ? 1 : 0));
    return negative ? core::Monat{-monat->jahr, monat->monat} : *monat;
}

namespace {

// The WHEREs of a stretch, of "now" as a text and of "now" as a BLOB.
struct ProbeWheres {
    const char* stretch;
    const char* now_text;
    const char* now_blob;
};
ProbeWheres wheres(ProbeStatements::Dates dates) {
    if (dates == ProbeStatements::Dates::all)
        return {where_stretch, where_now_text, where_now_blob};
    return {short_stretch, short_now_text, short_now_blob};
}

} // namespace

ProbeStatements::ProbeStatements(sql::Connection& db, std::string_view head, std::string_view tail,
                                 Dates dates)
    : stretch_(db, std::string(head) + wheres(dates).stretch + std::string(tail)),
      now_text_(db, std::string(head) + wheres(dates).now_text + std::string(tail)),
      now_blob_(db, std::string(head) + wheres(dates).now_blob + std::string(tail)) {}

void ProbeStatements::set_months(const core::MonthSpan& span) {
    const std::string first = span.first().text();
    const std::string last = span.last().text();
    for (sql::Statement* stmt : {&stretch_, &now_text_, &now_blob_}) {
        stmt->bind(3, first);
        stmt->bind(4, last);
    }
}

sql::Statement& ProbeStatements::bound(const Probe& probe) {
    switch (probe.kind) {
    case Probe::Kind::numbers:
        stretch_.bind(1, probe.lo_number);
        stretch_.bind(2, probe.hi_number);
        return stretch_;
    case Probe::Kind::texts:
        stretch_.bind(1, probe.lo);
        stretch_.bind(2, probe.hi);
        return stretch_;
    case Probe::Kind::blobs:
        stretch_.bind_blob(1, probe.lo);
        stretch_.bind_blob(2, probe.hi);
        return stretch_;
    case Probe::Kind::now_text:
        return now_text_;
    case Probe::Kind::now_blob:
        return now_blob_;
    }
    return stretch_;
}

} // namespace store::month_index

// The months that hold at least one entry, found through the index on
// `datum` by stepping from one written month to the next instead of reading
// every row.
namespace store {
namespace {

using namespace month_index;

// The month index, and the two the walk over the months reads.
bool has_index(sql::Connection& db) {
    for (const char* exists :
         {month_index::exists, month_index::short_dates_exists, invalid_dates::exists}) {
        sql::Statement stmt(db, exists);
        if (!stmt.step())
            return false;
    }
    return true;
}

// Whether strftime places a row in a month, asked of many months through
// statements prepared once.
class MonthProbes {
public:
    explicit MonthProbes(sql::Connection& db)
        : statements_(db, exists_entry, first_row, ProbeStatements::Dates::short_dates_only),
          long_dates_(db, std::string(long_date_in_months) + invalid_dates::from_index +
                              long_date_in_months_where) {}

    // The month's probes, its own written dates first, as those hold its
    // rows nearly always.
    bool any_in(const core::Monat& monat) {
        std::vector<Probe> all = probes(monat);
        const std::string own = monat.text();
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
        // The long dates, which the probes leave out.
        long_dates_.bind(1, own);
        long_dates_.bind(2, own);
        const bool found = long_dates_.step();
        long_dates_.reset();
        return found;
    }

private:
    ProbeStatements statements_;
    sql::Statement long_dates_;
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
        // The long dates, which the walk leaves out: where strftime places
        // one, it has an entry.
        sql::Statement long_dates(db, std::string(month_index::long_date_months) +
                                          invalid_dates::from_index +
                                          month_index::long_dates_only);
        while (long_dates.step())
            if (long_dates.column_type(0) == SQLITE_TEXT)
                if (const auto monat = read_month(long_dates.column_view(0)))
                    months.insert(*monat);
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
