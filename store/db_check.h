// A damage check of an SQLite database file, on its bytes in memory: what
// PRAGMA quick_check checks of a file's structure, in one pass over its pages
// and a third of quick_check's time.
//
// It checks the file header (magic text, page size, page count against the
// file's size), then walks every b-tree from its root as SQLite's own check
// does: each page's type, header, cell pointers and freeblocks; each cell
// within the page and no byte of the page used twice, the unused bytes the
// page header counts as fragments; the rowids of a table in strictly
// ascending order across the whole tree; all leaves of a tree at one depth
// and of the tree's kind; each overflow chain of the length its cell's
// payload needs; and every record's header, in tables and indexes (its size
// and the sum of its columns' sizes are the payload's size, no reserved
// column type). The freelist holds as many pages as the header says, and
// every page of the file belongs to exactly one tree, overflow chain or the
// freelist. SQLite reads the schema (and so parses every statement in it) and
// names the trees' roots.
//
// What it leaves out, as quick_check does: the order of an index's keys,
// whether an index matches its table, and the values inside a well-formed
// record (a changed letter in a text stays unnoticed). Unlike quick_check it
// does not test NOT NULL constraints, which none of the program's tables
// declares. Files with pointer maps (auto-vacuum), which the program never
// makes, get PRAGMA quick_check instead.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace store::db_check {

// The check of the database file open as `fd` at `path`, which nobody
// writes meanwhile: the first damage found, in words, or nothing when it is
// sound. A damage of the pages' structure counts only when PRAGMA
// quick_check, asked then, finds damage too; a record whose header does not
// add up to its payload counts as it is. Throws StoreError when SQLite fails for another reason
// than damage, and std::system_error when the file cannot be read.
std::optional<std::string> check_file(int fd, const std::string& path, int busy_timeout_ms);

// The parts of the check, on the file's bytes:

// What is wrong with the file header, or nothing. A file that passes can be
// handed to has_pointer_maps and damage.
std::optional<std::string> header_damage(std::span<const unsigned char> file);

// Whether the file keeps pointer-map pages (auto-vacuum or incremental
// vacuum), which damage() does not know. Only for a file whose header passed.
bool has_pointer_maps(std::span<const unsigned char> file);

// The first damage found in the file's pages, in words and whether it is in
// a record's header, or nothing. `roots`
// are the root pages of its tables and indexes as its schema names them;
// page 1 (the schema's own table) is always walked. Only for a file whose
// header passed and that has no pointer maps.
struct Finding {
    std::string what;
    bool in_record; // a record's header, not the pages' structure
};
std::optional<Finding> damage(std::span<const unsigned char> file,
                              std::span<const std::int64_t> roots);

} // namespace store::db_check
