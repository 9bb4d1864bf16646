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
std::vector<std::string> written(const Monat& monat) {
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

// The first text after every text that begins with `prefix`.
std::string after_prefix(std::string prefix) {
    // Our prefixes end in a digit or ':', never in the byte 0xff.
    ++prefix.back();
    return prefix;
}

// The Julian day at which the month begins.
double julian_day(const Monat& monat) {
    using namespace std::chrono;
    const sys_days first{year{monat.jahr} / month{static_cast<unsigned>(monat.monat)} / 1};
    return static_cast<double>(first.time_since_epoch().count()) + 2440587.5;
}

// The text stretches of a month, sorted and without overlaps.
std::vector<std::pair<std::string, std::string>> text_stretches(const Monat& monat) {
    std::vector<std::pair<std::string, std::string>> stretches;
    for (const std::string& before : written(monat.vorher()))
        stretches.emplace_back(before + "-28", before + "-32");
    for (const std::string& own : written(monat))
        stretches.emplace_back(own, after_prefix(own));
    for (const std::string& after : written(monat.nachher()))
        stretches.emplace_back(after + "-01", after + "-02");
    if (monat == Monat{1999, 12} || monat == Monat{2000, 1}) {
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

bool indexable(const Monat& monat) {
    return monat.jahr >= 0 && monat.jahr <= 9999 && monat.monat >= 1 && monat.monat <= 12;
}

std::string month_text(const Monat& monat) {
    return monat.jahr_text() + "-" + monat.monat_text();
}

std::vector<Probe> probes(const Monat& monat) {
    std::vector<Probe> result;
    // A day's margin on either side: strftime rounds a Julian day to the
    // millisecond, and a number just below the month may round into it.
    result.push_back(
        {Kind::numbers, julian_day(monat) - 1.0, julian_day(monat.nachher()) + 1.0, {}, {}});
    const auto texts = text_stretches(monat);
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

} // namespace store::month_index
