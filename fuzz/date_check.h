// The properties of the statement's date conversion, shared by the libFuzzer
// target and the test that replays its corpus. check_de_datum() returns a
// description of the first broken property, or nothing when the text behaves.
#pragma once

#include "statement/statement.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace fuzz {

// An independent reading: ten characters, digits and two hyphens in their
// places, and a day that the C++ calendar knows.
inline std::optional<std::string> reference_de_datum(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9'))
            return std::nullopt;
    const int y = std::stoi(std::string(text.substr(0, 4)));
    const unsigned m = unsigned(std::stoi(std::string(text.substr(5, 2))));
    const unsigned d = unsigned(std::stoi(std::string(text.substr(8, 2))));
    if (!std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{m},
                                     std::chrono::day{d}}
             .ok())
        return std::nullopt;
    return std::string(text.substr(8, 2)) + "." + std::string(text.substr(5, 2)) + "." +
           std::string(text.substr(0, 4));
}

inline std::optional<std::string> check_de_datum(std::string_view text) {
    const std::optional<std::string> expected = reference_de_datum(text);
    std::optional<std::string> converted;
    try {
        converted = statement::de_datum(text);
    } catch (const statement::StatementError& error) {
        // Control bytes are shown escaped; any other date stands in the message.
        const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        });
        if (plain && std::string_view(error.what()).find(text) == std::string_view::npos)
            return "the error does not name the date";
    }
    if (converted.has_value() != expected.has_value())
        return converted ? "accepted a text that is no real YYYY-MM-DD day"
                         : "rejected a real YYYY-MM-DD day";
    if (converted && *converted != *expected)
        return "converted to " + *converted + " instead of " + *expected;
    return std::nullopt;
}

} // namespace fuzz
