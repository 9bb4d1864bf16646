// Databases filled the way the benchmarks fill them: generated entries in
// one INSERT, and files of a given size made once per benchmark program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace bench_support {

// Appends `count` entries to the database at `path` (made by init_db),
// numbered from `first`: entry i falls on day i % 28 + 1 of the (i % 100)th
// month from January 2016 (the 100 months up to April 2024), with one of
// seven activities of about 27 characters and hours from 0 to 3.75. One
// INSERT through the store's SQLite layer, so that a failure stops the
// benchmark instead of timing a smaller file.
void add_entries(const std::string& path, std::int64_t count, std::int64_t first = 0);

// Databases of a given number of such entries, with a profile, each made once
// in a temporary folder that is removed at exit.
class Databases {
public:
    Databases() = default;
    ~Databases();
    Databases(const Databases&) = delete;
    Databases& operator=(const Databases&) = delete;

    const std::filesystem::path& folder();
    const std::string& with_rows(int rows);

private:
    std::filesystem::path folder_;
    std::map<int, std::string> paths_;
};

// The benchmark program's databases.
Databases& databases();

} // namespace bench_support
