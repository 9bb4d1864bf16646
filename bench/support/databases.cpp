#include "bench/support/databases.h"

#include "store/sqlite.h"
#include "store/store.h"

#include <stdexcept>
#include <stdlib.h>

namespace bench_support {

namespace fs = std::filesystem;

void add_entries(const std::string& path, std::int64_t count, std::int64_t first) {
    store::sql::Connection db(path, 5000);
    store::sql::Statement insert(
        db, "WITH RECURSIVE n(i) AS (SELECT ?1 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?2) "
            "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) "
            "SELECT printf('%04d-%02d-%02d', 2016 + i % 100 / 12, i % 100 % 12 + 1, i % 28 + 1), "
            "'Training Jugendmannschaft ' || (i % 7), 0.25 * (i % 16) FROM n WHERE ?2 > ?1");
    insert.bind(1, first);
    insert.bind(2, first + count);
    insert.run();
}

Databases::~Databases() {
    std::error_code ignored;
    if (!folder_.empty())
        fs::remove_all(folder_, ignored);
}

const fs::path& Databases::folder() {
    if (folder_.empty()) {
        std::string pattern = (fs::temp_directory_path() / "einsatzbuch-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
    }
    return folder_;
}

const std::string& Databases::with_rows(int rows) {
    if (const auto found = paths_.find(rows); found != paths_.end())
        return found->second;
    const std::string path = (folder() / ("rows" + std::to_string(rows) + ".db")).string();
    const store::Store s(path);
    s.init_db();
    s.save_profile("Erika Muster", "TSV Beispiel");
    add_entries(path, rows);
    return paths_.emplace(rows, path).first->second;
}

Databases& databases() {
    static Databases all;
    return all;
}

} // namespace bench_support
