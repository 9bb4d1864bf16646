// The fuzzers' seed corpora, checked with the fuzzers' own properties.
#include "fuzz/corpus.h"
#include "fuzz/date_check.h"
#include "fuzz/statement_check.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(FuzzCorpus, DateConversionKeepsEveryProperty) {
    fuzz::replay_corpus(EINSATZBUCH_DATE_CORPUS, fuzz::check_de_datum);
}

TEST(FuzzCorpus, StatementKeepsEveryProperty) {
    QTemporaryDir dir;
    fuzz::replay_corpus(EINSATZBUCH_STATEMENT_CORPUS, [&](const std::string& data) {
        return fuzz::check_statement(data, dir.filePath("abrechnung.pdf"));
    });
}

} // namespace
