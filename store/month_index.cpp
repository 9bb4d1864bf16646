#include "store/month_index.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace store::month_index {
namespace {

using Kind = Probe::Kind;

// The texts that begin a date of this month as written: "2024-03"; years
// before the common era with a leading '-', which for the year 0 is the
// same year again ("-0000-03" is March of the year 0 to strftime).
std::vector<std::string> written(const core::Monat& monat) {
    std::vector<std::string> texts;
    char text[32];
    if (monat.jahr >= 0 && monat.jahr <= 9999) {
        std::snprintf(text, sizeof text, "%04d-%02d", monat.jahr, monat.monat);
        texts.emplace_back(text);
    }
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

std::string month_text(const core::Monat& monat) {
    return monat.jahr_text() + "-" + monat.monat_text();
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

ProbeStatements::ProbeStatements(sql::Connection& db, std::string_view head, std::string_view tail)
    : stretch_(db, std::string(head) + where_stretch + std::string(tail)),
      now_text_(db, std::string(head) + where_now_text + std::string(tail)),
      now_blob_(db, std::string(head) + where_now_blob + std::string(tail)) {}

void ProbeStatements::set_months(const core::MonthSpan& span) {
    const std::string first = month_text(span.first());
    const std::string last = month_text(span.last());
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
