#include "store/db_check.h"

#include "store/sqlite.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <vector>

namespace store::db_check {
namespace {

constexpr std::size_t file_header_size = 100;
// SQLite never uses the page that holds the byte at 1 GiB (its lock bytes).
constexpr std::uint64_t lock_byte_offset = 0x40000000;
// SQLite's cursors reach at most this depth; a deeper tree cannot be read.
constexpr int max_tree_depth = 20;

enum PageType : unsigned char {
    index_interior = 2,
    table_interior = 5,
    index_leaf = 10,
    table_leaf = 13,
};

std::uint32_t get2(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}

std::uint32_t get4(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The first damage found, thrown from deep in the walk to its top.
struct Damage {
    std::string what;
    bool in_record = false;
};

[[noreturn]] void fail(std::string what) {
    throw Damage{std::move(what)};
}

[[noreturn]] void fail_record(std::string what) {
    throw Damage{std::move(what), true};
}

std::string page_text(std::uint64_t page) {
    return "Seite " + std::to_string(page);
}

// SQLite's variable-length integer at p, which must end before `end` (else
// `where` names what it overran); advances p past it.
[[gnu::noinline]] std::uint64_t long_varint(const unsigned char*& p, const unsigned char* end,
                                            std::uint64_t page, const char* where) {
    std::uint64_t value = 0;
    for (int i = 0; i < 9; ++i) {
        if (p >= end)
            fail(page_text(page) + where);
        const unsigned char byte = *p++;
        if (i == 8)
            return value << 8 | byte;
        value = value << 7 | (byte & 0x7f);
        if (byte < 0x80)
            return value;
    }
    return value;
}

inline std::uint64_t varint(const unsigned char*& p, const unsigned char* end, std::uint64_t page,
                            const char* where = ": Zelle reicht über die Seite hinaus") {
    if (p < end && *p < 0x80) // most of them: one byte
        return *p++;
    return long_varint(p, end, page, where);
}

struct Layout {
    std::uint32_t page_size = 0;
    std::uint32_t usable = 0; // page size less the bytes reserved at each page's end
    std::uint32_t pages = 0;
};

// The header's page size (1 stands for 65536), or 0 when it is none.
std::uint32_t page_size_of(std::span<const unsigned char> file) {
    const std::uint32_t size = get2(&file[16]);
    const std::uint32_t bytes = size == 1 ? 65536 : size;
    return bytes >= 512 && std::has_single_bit(bytes) ? bytes : 0;
}

std::optional<Layout> read_layout(std::span<const unsigned char> file, std::string& problem) {
    static constexpr char magic[] = "SQLite format 3";
    if (file.size() < file_header_size ||
        std::memcmp(file.data(), magic, sizeof magic) != 0) { // the magic's 0 byte included
        problem = "kein SQLite-Dateikopf";
        return std::nullopt;
    }
    Layout layout;
    layout.page_size = page_size_of(file);
    if (layout.page_size == 0) {
        problem = "ungültige Seitengröße im Dateikopf";
        return std::nullopt;
    }
    layout.usable = layout.page_size - file[20];
    if (layout.usable < 480 || file[21] != 64 || file[22] != 32 || file[23] != 32 ||
        file[19] > 2) { // a read version SQLite does not know
        problem = "ungültige Angaben im Dateikopf";
        return std::nullopt;
    }
    // Whole pages; bytes after the last page the file counts are ignored,
    // as SQLite ignores them.
    const std::uint64_t file_pages = file.size() / layout.page_size;
    if (file_pages > std::numeric_limits<std::uint32_t>::max()) {
        problem = "mehr Seiten, als SQLite zählen kann";
        return std::nullopt;
    }
    // The header's page count holds when it was written by the same version
    // that last changed the file; else SQLite counts the file's pages.
    const std::uint32_t header_pages = get4(&file[28]);
    const bool header_valid = header_pages != 0 && std::memcmp(&file[24], &file[92], 4) == 0;
    if (!header_valid && file.size() % layout.page_size != 0) {
        problem = "die Datei endet mitten in einer Seite";
        return std::nullopt;
    }
    layout.pages = header_valid ? header_pages : static_cast<std::uint32_t>(file_pages);
    if (layout.pages > file_pages) {
        problem = "der Dateikopf nennt " + std::to_string(layout.pages) +
                  " Seiten, die Datei hat " + std::to_string(file_pages) +
                  (file.size() % layout.page_size != 0 ? " und ein Stück" : "");
        return std::nullopt;
    }
    return layout;
}

class Walk {
public:
    Walk(std::span<const unsigned char> file, const Layout& layout)
        : file_(file), layout_(layout), used_(std::size_t{layout.pages} + 1, false),
          bytes_((layout.usable + 63) / 64) {
        used_[0] = true;
        const std::uint64_t lock_page = lock_byte_offset / layout.page_size + 1;
        if (lock_page <= layout.pages)
            used_[lock_page] = true;
        max_local_[0] = layout.usable - 35;                   // table leaves
        max_local_[1] = (layout.usable - 12) * 64 / 255 - 23; // index pages
        min_local_ = (layout.usable - 12) * 32 / 255 - 23;
    }

    void tree(std::int64_t root) {
        if (root < 1 || root > layout_.pages)
            fail("Wurzelseite " + std::to_string(root) + " liegt außerhalb der Datei");
        std::int64_t min_key = 0;
        tree_page(static_cast<std::uint32_t>(root), 0, 1, min_key,
                  std::numeric_limits<std::int64_t>::max());
    }

    void freelist() {
        const unsigned char* header = file_.data();
        std::uint32_t trunk = get4(header + 32);
        const std::uint32_t expected = get4(header + 36);
        std::uint64_t found = 0;
        const std::uint32_t per_trunk = layout_.usable / 4 - 2;
        while (trunk != 0) {
            take(trunk, "die Freiliste");
            ++found;
            const unsigned char* page = page_data(trunk);
            const std::uint32_t leaves = get4(page + 4);
            if (leaves > per_trunk)
                fail(page_text(trunk) + ": zu viele Einträge in der Freiliste");
            for (std::uint32_t i = 0; i < leaves; ++i)
                take(get4(page + 8 + 4 * i), "die Freiliste");
            found += leaves;
            trunk = get4(page);
        }
        if (found != expected)
            fail("die Freiliste hat " + std::to_string(found) + " Seiten statt " +
                 std::to_string(expected));
    }

    void every_page_used() const {
        for (std::uint32_t page = 1; page <= layout_.pages; ++page)
            if (!used_[page])
                fail(page_text(page) + " wird nirgends verwendet");
    }

private:
    const unsigned char* page_data(std::uint32_t page) const {
        return file_.data() + std::size_t{page - 1} * layout_.page_size;
    }

    // Marks a page as used by `by`; a page out of range or used twice is damage.
    void take(std::uint32_t page, const char* by) {
        if (page < 1 || page > layout_.pages)
            fail(std::string(by) + " verweist auf " + page_text(page) + " außerhalb der Datei");
        if (used_[page])
            fail(page_text(page) + " wird doppelt verwendet (zuletzt von " + by + ")");
        used_[page] = true;
    }

    void clear_bytes() {
        std::fill(bytes_.begin(), bytes_.end(), 0);
        covered_ = 0;
    }

    // Marks bytes [from, to] of the page being walked as used; a byte used
    // twice is damage.
    void cover(std::uint32_t page, std::uint32_t from, std::uint32_t to) {
        covered_ += to - from + 1;
        for (std::uint32_t word = from / 64; word <= to / 64; ++word) {
            const std::uint32_t low = word == from / 64 ? from % 64 : 0;
            const std::uint32_t high = word == to / 64 ? to % 64 : 63;
            const std::uint64_t mask =
                (~std::uint64_t{0} >> (63 - high)) & (~std::uint64_t{0} << low);
            if (bytes_[word] & mask)
                fail(page_text(page) + ": Byte " + std::to_string(from) + " doppelt verwendet");
            bytes_[word] |= mask;
        }
    }

    // A record's header: its size and its columns' sizes add up to the
    // payload, and no column has a reserved type. A header that goes on in
    // the overflow pages (a rare, very wide record) is only measured.
    static void record(const unsigned char* payload, std::uint64_t payload_size,
                       std::uint32_t local, std::uint32_t page) {
        const unsigned char* end = payload + local;
        const unsigned char* p = payload;
        if (local == 0)
            fail_record(page_text(page) + ": leerer Datensatz");
        const std::uint64_t header_size = varint(p, end, page);
        if (header_size > payload_size)
            fail_record(page_text(page) + ": Datensatz mit zu langem Kopf");
        if (header_size > local)
            return; // the header goes on in the overflow pages
        if (header_size < static_cast<std::uint64_t>(p - payload))
            fail_record(page_text(page) + ": Datensatz mit ungültigem Kopf");
        const unsigned char* header_end = payload + header_size;
        std::uint64_t content = 0;
        while (p < header_end) {
            const std::uint64_t type = varint(
                p, header_end, page, ": Spaltentyp reicht über den Kopf des Datensatzes hinaus");
            static constexpr std::array<unsigned char, 12> fixed = {0, 1, 2, 3, 4, 6,
                                                                    8, 8, 0, 0, 0, 0};
            if (type == 10 || type == 11)
                fail_record(page_text(page) + ": Datensatz mit reserviertem Spaltentyp");
            content += type < 12 ? fixed[type] : (type - 12) / 2;
        }
        if (header_size + content != payload_size)
            fail_record(page_text(page) + ": Datensatz passt nicht zu seiner Länge");
    }

    // An overflow chain from `first` of the pages that the rest of a payload needs.
    void overflow(std::uint32_t first, std::uint64_t rest, std::uint32_t page) {
        const std::uint64_t needed = (rest + layout_.usable - 5) / (layout_.usable - 4);
        std::uint64_t found = 0;
        for (std::uint32_t next = first; next != 0 && found <= needed; ++found) {
            take(next, "einer Überlaufkette");
            next = get4(page_data(next));
        }
        if (found != needed)
            fail(page_text(page) + ": Überlaufkette mit " + std::to_string(found) + " statt " +
                 std::to_string(needed) + " Seiten");
    }

    struct Cell {
        std::uint32_t size = 0; // bytes in the page
        std::int64_t key = 0;   // a table's rowid
        std::uint64_t payload = 0;
        std::uint32_t local = 0; // bytes of the payload in the page
        const unsigned char* payload_start = nullptr;
    };

    // The cell at `offset` of a page of `type`, measured as SQLite measures
    // it; one that reaches past the page's usable bytes is damage.
    Cell parse_cell(const unsigned char* data, std::uint32_t offset, unsigned type,
                    std::uint32_t page) const {
        const unsigned char* cell = data + offset;
        const unsigned char* end = data + layout_.usable;
        const bool leaf = type == index_leaf || type == table_leaf;
        const unsigned char* p = cell + (leaf ? 0 : 4);
        Cell parsed;
        if (type == table_interior) {
            parsed.key = static_cast<std::int64_t>(varint(p, end, page));
            parsed.size = static_cast<std::uint32_t>(p - cell);
        } else {
            parsed.payload = varint(p, end, page);
            if (type == table_leaf)
                parsed.key = static_cast<std::int64_t>(varint(p, end, page));
            parsed.payload_start = p;
            const auto head = static_cast<std::uint32_t>(p - cell);
            const std::uint32_t max_local = max_local_[type == table_leaf ? 0 : 1];
            if (parsed.payload <= max_local) {
                parsed.local = static_cast<std::uint32_t>(parsed.payload);
                parsed.size = std::max<std::uint32_t>(head + parsed.local, 4);
            } else {
                const std::uint64_t surplus =
                    min_local_ + (parsed.payload - min_local_) % (layout_.usable - 4);
                parsed.local =
                    surplus <= max_local ? static_cast<std::uint32_t>(surplus) : min_local_;
                parsed.size = head + parsed.local + 4;
            }
        }
        if (offset + std::uint64_t{parsed.size} > layout_.usable)
            fail(page_text(page) + ": Zelle reicht über die Seite hinaus");
        return parsed;
    }

    // One page of a b-tree and everything below it, as SQLite checks it.
    // `kind` is 0 at a root, else the tree's leaf type; keys of a table tree
    // lie at most at `max_key` and `min_key` receives the smallest. Returns the
    // page's height (1 for a leaf).
    int tree_page(std::uint32_t page, unsigned kind, int depth, std::int64_t& min_key,
                  std::int64_t max_key) {
        if (depth > max_tree_depth)
            fail(page_text(page) + ": der Baum ist tiefer, als SQLite lesen kann");
        take(page, "einem Baum");
        const unsigned char* data = page_data(page);
        const std::uint32_t top = page == 1 ? file_header_size : 0;
        const unsigned type = data[top];
        if (type != index_interior && type != table_interior && type != index_leaf &&
            type != table_leaf)
            fail(page_text(page) + ": unbekannter Seitentyp " + std::to_string(type));
        const bool leaf = type == index_leaf || type == table_leaf;
        const bool table = type == table_interior || type == table_leaf;
        const unsigned leaf_type = table ? table_leaf : index_leaf;
        if (kind != 0 && kind != leaf_type)
            fail(page_text(page) + ": Seite einer Tabelle und eines Index zugleich");
        const std::uint32_t usable = layout_.usable;
        const std::uint32_t cells = get2(data + top + 3);
        const std::uint32_t content_start =
            get2(data + top + 5) == 0 ? 65536 : get2(data + top + 5);
        const std::uint32_t pointers = top + (leaf ? 8 : 12);
        const std::uint32_t first_cell = pointers + 2 * cells;
        if (cells > (layout_.page_size - 8) / 6)
            fail(page_text(page) + ": zu viele Zellen");

        // The freeblocks: ascending, within the page, and with the fragments
        // and the content area's start no more free space than there is.
        std::uint64_t free = data[top + 7] + std::uint64_t{content_start};
        std::uint32_t block = get2(data + top + 1);
        if (block != 0) {
            if (block < content_start)
                fail(page_text(page) + ": freier Block vor den Zellen");
            for (;;) {
                if (block > usable - 4)
                    fail(page_text(page) + ": freier Block außerhalb der Seite");
                const std::uint32_t next = get2(data + block);
                const std::uint32_t size = get2(data + block + 2);
                if (size < 4)
                    fail(page_text(page) + ": freier Block kleiner als vier Bytes");
                free += size;
                if (next <= block + size + 3) {
                    if (next != 0)
                        fail(page_text(page) + ": freie Blöcke nicht aufsteigend");
                    if (block + size > usable)
                        fail(page_text(page) + ": freier Block reicht über die Seite hinaus");
                    break;
                }
                block = next;
            }
        }
        if (free > usable || free < first_cell)
            fail(page_text(page) + ": der freie Platz stimmt nicht");

        int height = 0;
        bool key_may_equal = true;
        if (!leaf) {
            height = tree_page(get4(data + top + 8), leaf_type, depth + 1, max_key, max_key);
            key_may_equal = false;
        }
        // The cells, last first, each with the child left of it. The bitmap
        // of used bytes is shared by all pages, so an interior page, whose
        // children use it meanwhile, marks its cells after them.
        clear_bytes();
        std::vector<std::pair<std::uint32_t, std::uint32_t>> interior_cells;
        if (!leaf)
            interior_cells.reserve(cells);
        for (std::uint32_t i = cells; i-- > 0;) {
            const std::uint32_t offset = get2(data + pointers + 2 * i);
            if (offset < content_start || offset > usable - 4)
                fail(page_text(page) + ": Zelle " + std::to_string(i) + " außerhalb des Inhalts");
            const Cell cell = parse_cell(data, offset, type, page);
            if (table) {
                if (key_may_equal ? cell.key > max_key : cell.key >= max_key)
                    fail(page_text(page) + ": Schlüssel " + std::to_string(cell.key) +
                         " außer der Reihe");
                max_key = cell.key;
                key_may_equal = false;
            }
            if (type != table_interior) {
                record(cell.payload_start, cell.payload, cell.local, page);
                if (cell.payload > cell.local)
                    overflow(get4(data + offset + cell.size - 4), cell.payload - cell.local, page);
            }
            if (leaf) {
                cover(page, offset, offset + cell.size - 1);
            } else {
                interior_cells.emplace_back(offset, cell.size);
                const int child =
                    tree_page(get4(data + offset), leaf_type, depth + 1, max_key, max_key);
                key_may_equal = false;
                if (child != height)
                    fail(page_text(page) + ": Blätter in verschiedener Tiefe");
            }
        }
        if (!leaf) {
            clear_bytes();
            for (const auto& [offset, size] : interior_cells)
                cover(page, offset, offset + size - 1);
        }
        for (block = get2(data + top + 1); block != 0; block = get2(data + block))
            cover(page, block, block + get2(data + block + 2) - 1);
        // What neither cells nor freeblocks cover in the content area are the
        // fragments the page header counts.
        const std::uint32_t fragments =
            content_start > usable ? 0 : usable - content_start - covered_;
        if (fragments != data[top + 7])
            fail(page_text(page) + ": " + std::to_string(fragments) +
                 " Bytes Fragmente, der Seitenkopf nennt " + std::to_string(data[top + 7]));
        min_key = max_key;
        return height + 1;
    }

    std::span<const unsigned char> file_;
    Layout layout_;
    std::vector<bool> used_;
    std::vector<std::uint64_t> bytes_; // one bit per byte of the page being checked
    std::uint32_t covered_ = 0;        // how many of them are set
    std::array<std::uint32_t, 2> max_local_{};
    std::uint32_t min_local_ = 0;
};

// The file, mapped read-only; unmapped when it goes.
class Mapping {
public:
    Mapping(int fd, const std::string& path) {
        struct stat status {};
        if (::fstat(fd, &status) != 0)
            throw std::system_error(errno, std::generic_category(), path + " nicht prüfbar");
        size_ = static_cast<std::size_t>(status.st_size);
        if (size_ == 0)
            return;
        // A file just written is in the page cache: mapped all at once, its
        // pages cost no fault each.
        void* data = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
        if (data == MAP_FAILED)
            throw std::system_error(errno, std::generic_category(), path + " nicht lesbar");
        data_ = static_cast<const unsigned char*>(data);
    }
    ~Mapping() {
        if (data_ != nullptr)
            ::munmap(const_cast<unsigned char*>(data_), size_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    std::span<const unsigned char> bytes() const noexcept { return {data_, data_ ? size_ : 0}; }

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

std::optional<std::string> quick_check(sql::Connection& copy) {
    // Every page is read once; a memory map spares a page cache for them.
    copy.exec("PRAGMA mmap_size=1073741824");
    sql::Statement stmt(copy, "PRAGMA quick_check");
    if (!stmt.step())
        return "quick_check ohne Ergebnis";
    std::string first = stmt.column_text(0);
    if (first == "ok")
        return std::nullopt;
    return first;
}

} // namespace

std::optional<std::string> check_file(int fd, const std::string& path, int busy_timeout_ms) {
    const Mapping mapping(fd, path);
    const std::span<const unsigned char> file = mapping.bytes();
    if (auto problem = header_damage(file))
        return problem;
    try {
        sql::Connection db(path, busy_timeout_ms, sql::OpenMode::read_only);
        if (has_pointer_maps(file))
            return quick_check(db);
        std::vector<std::int64_t> roots;
        sql::Statement stmt(db, "SELECT rootpage FROM sqlite_schema WHERE rootpage <> 0");
        while (stmt.step())
            roots.push_back(stmt.column_int64(0));
        const std::optional<Finding> found = damage(file, roots);
        if (!found)
            return std::nullopt;
        // A record whose header does not add up to its payload is damage by
        // the file format's own arithmetic. On the pages' structure SQLite
        // has the last word: a file it reads as sound is kept, so that a
        // layout this walk does not know never stops the copies. Sound
        // files, the usual case, cost no second pass.
        if (!found->in_record && !quick_check(db))
            return std::nullopt;
        return found->what;
    } catch (const StoreError& error) {
        const int primary = error.code() & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
            return error.what();
        throw;
    }
}

std::optional<std::string> header_damage(std::span<const unsigned char> file) {
    std::string problem;
    if (read_layout(file, problem))
        return std::nullopt;
    return problem;
}

bool has_pointer_maps(std::span<const unsigned char> file) {
    return get4(&file[52]) != 0;
}

std::optional<Finding> damage(std::span<const unsigned char> file,
                              std::span<const std::int64_t> roots) {
    std::string problem;
    const auto layout = read_layout(file, problem);
    if (!layout)
        return Finding{problem, false};
    try {
        // Without pointer maps, SQLite keeps the incremental-vacuum flag at 0.
        if (get4(&file[64]) != 0)
            fail("inkrementelles Vakuum ohne Zeigerseiten");
        Walk walk(file, *layout);
        walk.tree(1);
        for (const std::int64_t root : roots)
            walk.tree(root);
        walk.freelist();
        walk.every_page_used();
    } catch (const Damage& found) {
        return Finding{found.what, found.in_record};
    }
    return std::nullopt;
}

} // namespace store::db_check
