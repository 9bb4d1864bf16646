// The fuzzers' seed corpora, checked with the fuzzers' own properties.
#include "date_check.h"
#include "statement_check.h"

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

template <typename Check> void replay(const std::filesystem::path& folder, Check check) {
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    bool any = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string data{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        if (const auto failure = check(data))
            ADD_FAILURE() << entry.path().filename() << ": " << *failure;
        any = true;
    }
    EXPECT_TRUE(any) << "empty corpus folder " << folder;
}

TEST(FuzzCorpus, DateConversionKeepsEveryProperty) {
    replay(EINSATZBUCH_DATE_CORPUS,
           [](const std::string& data) { return fuzz::check_de_datum(data); });
}

TEST(FuzzCorpus, StatementKeepsEveryProperty) {
    QTemporaryDir dir;
    replay(EINSATZBUCH_STATEMENT_CORPUS, [&](const std::string& data) {
        return fuzz::check_statement(data, dir.filePath("abrechnung.pdf"));
    });
}

} // namespace
