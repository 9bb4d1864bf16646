#include "tests/store/store_fixture.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace store_test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "einsatzbuch-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// Plain connections of the store's SQLite layer, without a busy timeout.
void exec(const std::string& db, const std::string& sql) {
    store::sql::Connection connection(db, 0);
    connection.exec(sql.c_str());
}

std::vector<std::string> column(const std::string& db, const std::string& sql) {
    store::sql::Connection connection(db, 0);
    store::sql::Statement stmt(connection, sql);
    std::vector<std::string> values;
    while (stmt.step())
        values.push_back(stmt.column_type(0) == SQLITE_NULL ? "NULL" : stmt.column_text(0));
    return values;
}

std::vector<std::string> all_rows(const std::string& db) {
    std::vector<std::string> all = column(
        db, "SELECT id || '|' || quote(datum) || '|' || quote(taetigkeit) || '|' || quote(stunden)"
            " FROM arbeitseinsaetze ORDER BY id");
    for (const auto& table : {"SELECT schluessel || '=' || wert FROM einstellungen ORDER BY 1",
                              "SELECT name || '=' || seq FROM sqlite_sequence"}) {
        const auto more = column(db, table);
        all.insert(all.end(), more.begin(), more.end());
    }
    return all;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool run_in_child(const std::function<bool()>& prepare,
                  const std::function<void(std::vector<std::string>&)>& body,
                  std::vector<std::string>& failures) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(fds[0]);
        if (!prepare())
            _exit(3);
        std::vector<std::string> found;
        try {
            body(found);
        } catch (const std::exception& e) {
            found.push_back(std::string("exception: ") + e.what());
        }
        std::string report;
        for (const auto& f : found)
            report += f + '\n';
        const char* p = report.data();
        std::size_t left = report.size();
        while (left > 0) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        return false;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        failures.push_back("the child did not finish normally");
    std::size_t start = 0;
    for (std::size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1)
        failures.push_back(report.substr(start, end - start));
    return true;
}

bool run_unprivileged(const std::function<void(std::vector<std::string>&)>& body,
                      std::vector<std::string>& failures) {
    if (geteuid() != 0) {
        body(failures);
        return true;
    }
    return run_in_child(
        [] { return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0; }, body,
        failures);
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string current_utc_month() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m", &utc);
    return text;
}

} // namespace store_test
