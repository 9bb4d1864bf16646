// The CSV file's bytes for awkward values.
#include "statement/csv.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(Csv, TextCellsAreQuotedAndKeptFromFormulas) {
    const std::pair<std::string, std::string> cases[] = {
        {"Platzpflege", "Platzpflege"},
        {"", ""},
        {"Müll & Grün", "Müll & Grün"},
        {"a;b", "\"a;b\""},
        {"sagt \"hallo\"", "\"sagt \"\"hallo\"\"\""},
        {"zwei\nZeilen", "\"zwei\nZeilen\""},
        {"zwei\r\nZeilen", "\"zwei\r\nZeilen\""},
        {"=SUMME(A1)", "'=SUMME(A1)"},
        {"=SUMME(A1;A2)", "\"'=SUMME(A1;A2)\""},
        {"+49 170", "'+49 170"},
        {"-5", "'-5"},
        {"@heute", "'@heute"},
        {"\tEingerückt", "'\tEingerückt"},
        {"\rWagenrücklauf", "\"'\rWagenrücklauf\""},
        {"a=b", "a=b"},
        {" =x", " =x"},
        {"2025-03-05", "2025-03-05"},
    };
    for (const auto& [text, cell] : cases)
        EXPECT_EQ(statement::csv_text_cell(text), cell) << text;
}

TEST(Csv, HoursHaveADecimalCommaAndTwoDecimals) {
    const std::pair<double, std::string> cases[] = {
        {3.0, "3,00"},      {2.5, "2,50"},   {-1.5, "-1,50"}, {1e-5, "0,00"},
        {-1e-5, "0,00"},    {2.675, "2,67"}, {2.125, "2,12"}, {1234567.891, "1234567,89"},
        {std::nan(""), ""},
    };
    for (const auto& [stunden, cell] : cases)
        EXPECT_EQ(statement::csv_hours_cell(stunden), cell) << stunden;
}

TEST(Csv, TheFileHasABomAHeaderAndCrlfRowsOldestFirst) {
    store::EinsatzListe rows; // as the store lists them: newest first
    rows.add(4, std::string_view("2025-03-07"), "=SUMME(A1)", 1e-5);
    rows.add(3, std::string_view("2025-03-06"), "Kasse; \"Heimspiel\"\nzweite Zeile", -2.0);
    rows.add(2, core::Datum(std::int64_t{2024}), "Größe", 1.5);
    rows.add(1, std::string_view("-1"), "", 0.0);
    EXPECT_EQ(statement::csv_bytes(rows),
              "\xEF\xBB\xBF"
              "Datum;Tätigkeit;Stunden\r\n"
              "'-1;;0,00\r\n"
              "2024;Größe;1,50\r\n"
              "2025-03-06;\"Kasse; \"\"Heimspiel\"\"\nzweite Zeile\";-2,00\r\n"
              "2025-03-07;'=SUMME(A1);0,00\r\n");
    EXPECT_EQ(statement::csv_bytes(store::EinsatzListe()), "\xEF\xBB\xBF"
                                                           "Datum;Tätigkeit;Stunden\r\n");
}

} // namespace
