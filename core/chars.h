// Character classes of the plain ASCII texts the store reads and writes
// (dates, numbers, file names), independent of the C library's locale.
#pragma once

namespace core {

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The white space C's isspace knows in the "C" locale, which SQLite's number
// and date readers skip as well.
constexpr bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool is_ascii_alnum(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace core
