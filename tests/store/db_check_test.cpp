// The check of a copy's pages: sound files of every layout SQLite writes
// pass, each kind of damage is found, and every single changed byte that
// PRAGMA quick_check finds is found too.
#include "store/db_check.h"
#include "tests/store/store_fixture.h"

#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>
#include <unistd.h>

namespace {

using namespace store_test;

// The check as the copy runs it; a failure of SQLite counts as a finding,
// since it, too, keeps the copy out of place.
std::optional<std::string> check(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    std::optional<std::string> found;
    try {
        found = store::db_check::check_file(fd, path, 0);
    } catch (const std::exception& error) {
        found = std::string("SQLite: ") + error.what();
    }
    ::close(fd);
    return found;
}

// What quick_check says: "ok", its first finding, or SQLite's error.
std::string quick_check(const std::string& path) {
    try {
        return column(path, "PRAGMA quick_check").at(0);
    } catch (const std::exception& error) {
        return error.what();
    }
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(DbCheck, SoundFilesOfEveryLayoutPass) {
    const struct {
        const char* name;
        const char* sql;
    } cases[] = {
        {"the program's tables with odd values",
         "CREATE TABLE arbeitseinsaetze (id INTEGER PRIMARY KEY AUTOINCREMENT, datum DATE,"
         " taetigkeit TEXT, stunden REAL);"
         "CREATE INDEX arbeitseinsaetze_datum ON arbeitseinsaetze (datum);"
         "CREATE TABLE einstellungen (schluessel TEXT PRIMARY KEY, wert TEXT);"
         "INSERT INTO arbeitseinsaetze (datum, taetigkeit, stunden) VALUES"
         " ('2025-03-05', 'Training', 1.5), (2460000.5, '', NULL), (x'00ff', 'Blob', -3),"
         " ('now', printf('%.3000c', 'x'), 1e308), (12, NULL, 0);"
         "INSERT INTO einstellungen VALUES ('name', 'Erika'), ('verein', NULL)"},
        // 512-byte pages: a deep tree, long keys in the index's overflow.
        {"small pages, deep trees, index overflow",
         "PRAGMA page_size=512; CREATE TABLE t(x, y); CREATE INDEX t_x ON t(x);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
         " INSERT INTO t SELECT printf('%.*c', 1 + i % 700, 'k') || i, i FROM n"},
        {"large pages",
         "PRAGMA page_size=65536; CREATE TABLE t(x);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
         " INSERT INTO t SELECT randomblob(i % 200) FROM n"},
        // Deleted rows leave freeblocks and fragments; a dropped table, a
        // freelist of a trunk and its leaves.
        {"freeblocks and a freelist",
         "PRAGMA page_size=1024; CREATE TABLE t(x); CREATE TABLE d(x);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
         " INSERT INTO t SELECT printf('%.*c', i % 90, 'v') FROM n;"
         "INSERT INTO d SELECT x FROM t; DROP TABLE d;"
         "DELETE FROM t WHERE rowid % 3 = 0; UPDATE t SET x = substr(x, 2) WHERE rowid % 5 = 0"},
        {"rows without rowid, big blobs, an empty table",
         "CREATE TABLE w(k TEXT PRIMARY KEY, v) WITHOUT ROWID; CREATE TABLE leer(x);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)"
         " INSERT INTO w SELECT printf('%.*c', i, 'w') || i, zeroblob(i * 30) FROM n"},
        {"negative and huge rowids",
         "CREATE TABLE t(x); INSERT INTO t(rowid, x) VALUES (-9223372036854775808, 1),"
         " (-1, 2), (0, 3), (9223372036854775807, 4)"},
        // Pointer maps: the check leaves these to quick_check.
        {"auto-vacuum",
         "PRAGMA auto_vacuum=FULL; CREATE TABLE t(x);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
         " INSERT INTO t SELECT randomblob(100) FROM n; DELETE FROM t WHERE rowid < 500"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string db = dir.file("sound.db");
        exec(db, c.sql);
        ASSERT_EQ(quick_check(db), "ok") << c.name;
        EXPECT_EQ(check(db), std::nullopt) << c.name;
    }

    // Bytes reserved at the end of each page (as encryption extensions keep
    // them) shrink every page's usable part.
    TempDir dir;
    const std::string db = dir.file("reserved.db");
    {
        store::sql::Connection connection(db, 0);
        int reserved = 32;
        ASSERT_EQ(sqlite3_file_control(connection.handle(), "main", SQLITE_FCNTL_RESERVE_BYTES,
                                       &reserved),
                  SQLITE_OK);
        connection.exec("CREATE TABLE t(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT"
                        " i + 1 FROM n WHERE i < 1000) INSERT INTO t SELECT randomblob(i % 5000)"
                        " FROM n");
    }
    ASSERT_EQ(file_bytes(db)[20], 32);
    EXPECT_EQ(check(db), std::nullopt);
}

// A file with a table `t` of two levels and its index, a blob `o` in an
// overflow chain, a table `r` of small numbers, freeblocks and a freelist.
struct Damaged {
    TempDir dir;
    std::string db = dir.file("damaged.db");
    std::string bytes;
    std::uint32_t page_size = 1024;
    std::uint32_t t_root = 0, o_root = 0, r_root = 0;

    Damaged() {
        exec(db, "PRAGMA page_size=1024; CREATE TABLE t(x); CREATE INDEX t_x ON t(x);"
                 "CREATE TABLE o(b); CREATE TABLE r(a, b); CREATE TABLE d(x);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
                 " INSERT INTO t SELECT printf('%.60c', 'x') || i FROM n;"
                 "INSERT INTO o VALUES (randomblob(5000)); INSERT INTO r VALUES (1, 1), (2, 2);"
                 "INSERT INTO d SELECT x FROM t; DROP TABLE d; DELETE FROM t WHERE rowid % 7 = 0");
        const auto root = [&](const char* name) {
            return static_cast<std::uint32_t>(std::stoul(
                column(db, std::string("SELECT rootpage FROM sqlite_schema WHERE name = '") + name +
                               "'")
                    .at(0)));
        };
        t_root = root("t");
        o_root = root("o");
        r_root = root("r");
        bytes = file_bytes(db);
    }

    unsigned char* page(std::uint32_t n) {
        return reinterpret_cast<unsigned char*>(bytes.data()) + std::size_t{n - 1} * page_size;
    }
    static std::uint32_t get2(const unsigned char* p) { return p[0] << 8 | p[1]; }
    static std::uint32_t get4(const unsigned char* p) {
        return std::uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3];
    }
    static void put2(unsigned char* p, std::uint32_t v) {
        p[0] = static_cast<unsigned char>(v >> 8);
        p[1] = static_cast<unsigned char>(v);
    }
    static void put4(unsigned char* p, std::uint32_t v) {
        put2(p, v >> 16);
        put2(p + 2, v);
    }
    // The n-th child of t's root (an interior page: children are leaves).
    std::uint32_t t_leaf(std::uint32_t n) {
        return get4(page(t_root) + get2(page(t_root) + 12 + 2 * n));
    }
    // The first cell of a page that is no page 1.
    unsigned char* first_cell(std::uint32_t n, bool leaf = true) {
        return page(n) + get2(page(n) + (leaf ? 8 : 12));
    }
};

TEST(DbCheck, EachKindOfDamageIsFound) {
    const struct {
        const char* name;
        std::function<void(Damaged&)> damage;
        const char* found; // a word of what the check says
    } cases[] = {
        {"the file cut by a page", [](Damaged& d) { d.bytes.resize(d.bytes.size() - 1024); },
         "Seiten"},
        {"the file cut mid-page", [](Damaged& d) { d.bytes.resize(d.bytes.size() - 100); },
         "Seiten"},
        {"no SQLite header", [](Damaged& d) { d.bytes[0] = 'X'; }, "Dateikopf"},
        {"a read version SQLite does not know", [](Damaged& d) { d.bytes[19] = 3; }, "Dateikopf"},
        {"a leaf overwritten with junk",
         [](Damaged& d) { std::fill_n(d.page(d.t_leaf(1)), 1024, '\xA5'); }, "Seitentyp"},
        {"a leaf zeroed", [](Damaged& d) { std::fill_n(d.page(d.t_leaf(1)), 1024, '\0'); },
         "Seitentyp"},
        {"a cell pointer into the page header",
         [](Damaged& d) { Damaged::put2(d.page(d.t_leaf(0)) + 8, 4); }, "außerhalb des Inhalts"},
        {"two rows swapped",
         [](Damaged& d) {
             unsigned char* pointers = d.page(d.t_leaf(0)) + 8;
             std::swap_ranges(pointers, pointers + 2, pointers + 2);
         },
         "Reihe"},
        {"an overflow page on the freelist too",
         [](Damaged& d) {
             const std::uint32_t trunk = Damaged::get4(d.page(1) + 32);
             const std::uint32_t overflow = Damaged::get4(d.page(d.o_root) + 1024 - 4);
             Damaged::put4(d.page(trunk) + 8, overflow);
         },
         "doppelt"},
        {"a child beyond the file's end",
         [](Damaged& d) { Damaged::put4(d.page(d.t_root) + 8, 100000); }, "außerhalb der Datei"},
        {"a freelist one page longer than it is",
         [](Damaged& d) { Damaged::put4(d.page(1) + 36, Damaged::get4(d.page(1) + 36) + 1); },
         "Freiliste"},
        {"an overflow chain cut short",
         [](Damaged& d) {
             // The blob's row is the page's one cell, at its end: the
             // chain's first page is named in the page's last four bytes.
             const std::uint32_t first = Damaged::get4(d.page(d.o_root) + 1024 - 4);
             Damaged::put4(d.page(first), 0);
         },
         "Überlaufkette"},
        {"a page that nothing uses",
         [](Damaged& d) {
             d.bytes.append(1024, '\0');
             Damaged::put4(d.page(1) + 28, Damaged::get4(d.page(1) + 28) + 1);
         },
         "nirgends"},
        {"a fragment count that does not match", [](Damaged& d) { d.page(d.t_leaf(2))[7] ^= 1; },
         "Fragmente"},
        {"a reserved column type", [](Damaged& d) { d.first_cell(d.r_root)[3] = 10; },
         "reserviert"},
        {"a column longer than its record", [](Damaged& d) { d.first_cell(d.r_root)[3] = 2; },
         "Datensatz"},
        {"the schema's text garbled",
         [](Damaged& d) {
             const auto at = d.bytes.find("CREATE TABLE r");
             d.bytes.replace(at, 12, "CREATE TABLX");
         },
         "malformed"},
    };
    for (const auto& c : cases) {
        Damaged d;
        c.damage(d);
        write_file(d.db, d.bytes);
        const auto found = check(d.db);
        ASSERT_TRUE(found) << c.name;
        EXPECT_NE(found->find(c.found), std::string::npos) << c.name << ": " << *found;
    }
}

// A file with pointer maps, which the walk does not know, gets quick_check:
// a junk page is found all the same.
TEST(DbCheck, AutoVacuumFilesGetQuickCheck) {
    TempDir dir;
    const std::string db = dir.file("auto.db");
    exec(db, "PRAGMA auto_vacuum=FULL; CREATE TABLE t(x);"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
             " INSERT INTO t SELECT randomblob(100) FROM n");
    ASSERT_EQ(check(db), std::nullopt);
    std::string bytes = file_bytes(db);
    std::fill(bytes.end() - 4096, bytes.end(), '\xA5');
    write_file(db, bytes);
    EXPECT_TRUE(check(db));
}

// Every byte of a small file set to a random value, one at a time: whatever
// quick_check finds, the check finds too; and all it finds beyond that are
// records whose header does not match their payload, which quick_check does
// not measure in indexes and only in part in tables. So its view of the
// file's structure is SQLite's own, no stricter.
TEST(DbCheck, FindsEverySingleByteDamageQuickCheckFinds) {
    Damaged sound;
    std::mt19937 random(20250310);
    std::uniform_int_distribution<std::size_t> offset(0, sound.bytes.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    int found_by_quick_check = 0;
    int found_beyond = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string bytes = sound.bytes;
        const std::size_t at = offset(random);
        bytes[at] = static_cast<char>(value(random));
        if (bytes == sound.bytes)
            continue;
        write_file(sound.db, bytes);
        const std::string sqlite_says = quick_check(sound.db);
        const auto found = check(sound.db);
        const auto where = [&] {
            return " (byte " + std::to_string(at) + " of page " + std::to_string(at / 1024 + 1) +
                   " set to " + std::to_string(static_cast<unsigned char>(bytes[at])) + ")";
        };
        if (sqlite_says != "ok") {
            ++found_by_quick_check;
            EXPECT_TRUE(found) << sqlite_says << where();
        } else if (found) {
            ++found_beyond;
            EXPECT_TRUE(found->find("Datensatz") != std::string::npos ||
                        found->find("Spaltentyp") != std::string::npos)
                << *found << where();
        }
    }
    EXPECT_GT(found_by_quick_check, 100) << "too few damages to compare";
    EXPECT_GT(found_beyond, 10) << "too few record headers damaged";
}

} // namespace
