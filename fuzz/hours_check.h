// The properties every hours text must keep, shared by the libFuzzer target
// and the test that replays its corpus. check_hours() returns a description
// of the first broken property, or nothing when the text behaves.
#pragma once

#include "core/zahlen.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace fuzz {

inline std::string bits_text(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%016llx",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
    return buffer;
}

// An independent reading of the same grammar, given the text with its commas
// already turned into points: the C library's strtod, which skips leading
// white space itself and must be followed by nothing but white space, on a
// text limited to white space and the characters of a plain decimal number
// (which keeps out hex, inf and nan). Needs the "C" locale, which a program
// has until it calls setlocale.
inline std::optional<double> reference_hours(const std::string& pointed) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    for (const char c : pointed)
        if (!blank(c) && std::string_view("0123456789+-.eE").find(c) == std::string_view::npos)
            return std::nullopt;
    const char* const start = pointed.c_str();
    char* stop = nullptr;
    const double value = std::strtod(start, &stop);
    if (stop == start ||
        !std::all_of(static_cast<const char*>(stop), start + pointed.size(), blank) ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

inline std::optional<std::string> check_hours(std::string_view text) {
    const std::optional<double> value = core::parse_hours(text);

    std::string pointed(text);
    for (char& c : pointed)
        if (c == ',')
            c = '.';
    const std::optional<double> from_pointed = core::parse_hours(pointed);
    if (value.has_value() != from_pointed.has_value())
        return "accepted differently once commas became points";
    if (value && bits_text(*value) != bits_text(*from_pointed))
        return "value differs once commas became points";

    const std::optional<double> reference = reference_hours(pointed);
    if (value.has_value() != reference.has_value())
        return value ? "accepted a text that is no plain finite decimal number"
                     : "rejected a plain finite decimal number";
    if (!value)
        return std::nullopt;
    if (bits_text(*value) != bits_text(*reference))
        return "value " + bits_text(*value) + " is not the nearest double " + bits_text(*reference);

    if (!std::isfinite(*value))
        return "accepted a value that is not finite";
    const std::string written = core::shortest_text(*value);
    const std::optional<double> again = core::parse_hours(written);
    if (!again)
        return "could not read back its own text " + written;
    if (bits_text(*again) != bits_text(*value))
        return "reading back " + written + " changed the bits";
    return std::nullopt;
}

} // namespace fuzz
