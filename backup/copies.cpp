#include "backup/copies.h"

#include "core/chars.h"
#include "core/datum.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace backup {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view name_prefix = "ehrenamt_daten_";
constexpr std::string_view name_suffix = ".db";
constexpr std::string_view before_restore_infix = "_vor_Wiederherstellung_";
constexpr std::size_t date_length = 10; // YYYY-MM-DD
constexpr std::string_view temporary_suffix = ".tmp";
constexpr std::size_t temporary_random = 6; // mkostemps' XXXXXX
// What SQLite may leave beside a temporary copy whose writing was cut off.
constexpr std::array<std::string_view, 3> sqlite_sidecars = {"-journal", "-wal", "-shm"};
constexpr std::size_t daily_copies_kept = 14;
constexpr std::size_t months_kept = 12;
// The longest file name the usual file systems take, in bytes, and what a
// shortened folder name keeps of the path's end.
constexpr std::size_t max_name_bytes = 255;
constexpr std::size_t kept_tail_bytes = 200;

std::string date_text(year_month_day day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

[[noreturn]] void fail_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void tell(const Note& note, const std::string& line) {
    if (note)
        note(line);
}

// A file descriptor that is closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder's entries; none when the folder does not exist. Every other
// failure to read it throws.
std::vector<fs::path> entries_of(const fs::path& folder) {
    std::vector<fs::path> paths;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error == std::errc::no_such_file_or_directory)
        return paths;
    for (const fs::directory_iterator end; !error && it != end; it.increment(error))
        paths.push_back(it->path());
    if (error)
        throw std::system_error(error, folder.string() + " nicht lesbar");
    return paths;
}

// What lstat says about a path: the entry itself, never what a link points to.
std::optional<struct stat> entry_status(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0)
        return status;
    if (errno == ENOENT)
        return std::nullopt;
    fail_errno(path.string() + " nicht prüfbar");
}

std::string no_regular_file(const fs::path& path) {
    return path.string() + " ist keine gewöhnliche Datei und bleibt unberührt";
}

// The name without the SQLite file ending it carries, if any.
std::string_view without_sidecar(std::string_view name) {
    for (const std::string_view sidecar : sqlite_sidecars)
        if (name.ends_with(sidecar))
            return name.substr(0, name.size() - sidecar.size());
    return name;
}

// The copy being written: a hidden file beside its final name, locked with
// flock for as long as it is open, so that another start never takes it for
// a leftover of a killed one. Removed when it goes, unless renamed into place.
class TemporaryCopy {
public:
    TemporaryCopy(const fs::path& folder, const std::string& name) {
        // The leftover cleaning of another start may remove the file between
        // its creation and the lock; a second name is then tried.
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::string pattern = (folder / ("." + name + ".XXXXXX.tmp")).string();
            fd_ = ::mkostemps(pattern.data(), static_cast<int>(temporary_suffix.size()), O_CLOEXEC);
            if (fd_ < 0)
                fail_errno("keine temporäre Datei in " + folder.string());
            path_ = pattern;
            struct stat own {
            }, named{};
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd_, &own) == 0 &&
                ::stat(path_.c_str(), &named) == 0 && same_file(own, named))
                return;
            ::close(fd_);
            fd_ = -1;
        }
        throw Error("die temporäre Datei in " + folder.string() + " verschwand wiederholt");
    }
    ~TemporaryCopy() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
            for (const std::string_view sidecar : sqlite_sidecars)
                ::unlink((path_.native() + std::string(sidecar)).c_str());
        }
        if (fd_ >= 0)
            ::close(fd_); // the lock goes with the last descriptor
    }
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;

    int fd() const noexcept { return fd_; }
    const fs::path& path() const noexcept { return path_; }
    void rename_to(const fs::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            fail_errno(path_.string() + " nicht in " + target.string() + " umbenannt");
        path_.clear();
    }

private:
    int fd_ = -1;
    fs::path path_;
};

// The length of the UTF-8 sequence of a printable character at `at`, or 0
// when the bytes there are no such sequence (invalid, overlong, a surrogate,
// beyond U+10FFFF, or a C1 control character).
std::size_t utf8_length(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t point = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, point = lead & 0x1Fu, least = 0xA0; // from U+00A0: no C1 controls
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, point = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, point = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u)
            return 0;
        point = (point << 6) | (byte(at + i) & 0x3Fu);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

std::string escaped(unsigned char byte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    return {'%', hex[byte >> 4], hex[byte & 0x0Fu]};
}

// The folder name's pieces, one per character of the path (the leading "/"
// left out), each as it is written.
std::vector<std::string> name_pieces(std::string_view path) {
    std::vector<std::string> pieces;
    std::size_t at = path.starts_with('/') ? 1 : 0;
    while (at < path.size()) {
        const auto byte = static_cast<unsigned char>(path[at]);
        if (byte == '/') {
            pieces.emplace_back("-");
            ++at;
        } else if (byte >= 0x80) {
            const std::size_t length = utf8_length(path, at);
            pieces.push_back(length ? std::string(path.substr(at, length)) : escaped(byte));
            at += length ? length : 1;
        } else {
            const bool plain = byte >= 0x20 && byte != 0x7F && byte != '%' && byte != '-' &&
                               !(pieces.empty() && byte == '.');
            pieces.push_back(plain ? std::string(1, static_cast<char>(byte)) : escaped(byte));
            ++at;
        }
    }
    return pieces;
}

// The number of a restore's copy named `file_name`, with its day; nothing for
// every other name.
std::optional<CopyFile> before_restore(std::string_view file_name) {
    const std::size_t head = name_prefix.size() + date_length + before_restore_infix.size();
    if (file_name.size() <= head + name_suffix.size() || !file_name.starts_with(name_prefix) ||
        !file_name.ends_with(name_suffix) ||
        file_name.substr(name_prefix.size() + date_length, before_restore_infix.size()) !=
            before_restore_infix)
        return std::nullopt;
    const auto day = core::plain_day(file_name.substr(name_prefix.size(), date_length));
    const std::string_view digits = file_name.substr(head, file_name.size() - head - name_suffix.size());
    int number = 0;
    const auto [end, error] = std::from_chars(digits.begin(), digits.end(), number);
    if (!day || error != std::errc() || end != digits.end() || number < 1 || digits[0] == '0')
        return std::nullopt;
    return CopyFile{{}, *day, number};
}

} // namespace

std::string backup_name(year_month_day day) {
    return std::string(name_prefix) + date_text(day) + std::string(name_suffix);
}

std::optional<year_month_day> backup_day(std::string_view file_name) {
    if (file_name.size() != name_prefix.size() + date_length + name_suffix.size() ||
        !file_name.starts_with(name_prefix) || !file_name.ends_with(name_suffix))
        return std::nullopt;
    return core::plain_day(file_name.substr(name_prefix.size(), date_length));
}

std::string before_restore_name(year_month_day day, int number) {
    return std::string(name_prefix) + date_text(day) + std::string(before_restore_infix) +
           std::to_string(number) + std::string(name_suffix);
}

bool is_temporary_copy(std::string_view file_name) {
    file_name = without_sidecar(file_name);
    const std::size_t tail = 1 + temporary_random + temporary_suffix.size(); // ".XXXXXX.tmp"
    if (file_name.size() <= 1 + tail || !file_name.starts_with('.') ||
        !file_name.ends_with(temporary_suffix) || file_name[file_name.size() - tail] != '.')
        return false;
    const std::string_view copy = file_name.substr(1, file_name.size() - 1 - tail);
    if (!backup_day(copy) && !before_restore(copy))
        return false;
    const std::string_view random = file_name.substr(file_name.size() - tail + 1, temporary_random);
    return std::all_of(random.begin(), random.end(), core::is_ascii_alnum);
}

std::vector<year_month_day> backups_to_remove(std::vector<year_month_day> existing,
                                              year_month_day today) {
    std::sort(existing.begin(), existing.end());
    existing.erase(std::unique(existing.begin(), existing.end()), existing.end());
    // Copies after today are neither counted nor removed.
    existing.erase(std::upper_bound(existing.begin(), existing.end(), today), existing.end());

    std::vector<bool> keep(existing.size(), false);
    const std::size_t newest = existing.size() - std::min(existing.size(), daily_copies_kept);
    std::fill(keep.begin() + static_cast<std::ptrdiff_t>(newest), keep.end(), true);

    // The oldest copy of each month, oldest month first (ascending order: the
    // first copy met in a month is its oldest); the last 12 of them stay.
    // Today's copy alone does not make its month count: a start whose clock
    // is far ahead would otherwise push the oldest month out (today's copy is
    // kept as the newest anyway).
    std::vector<std::size_t> month_oldest;
    for (std::size_t i = 0; i < existing.size(); ++i)
        if (i == 0 || existing[i].year() != existing[i - 1].year() ||
            existing[i].month() != existing[i - 1].month())
            month_oldest.push_back(i);
    if (!month_oldest.empty() && existing[month_oldest.back()] == today)
        month_oldest.pop_back();
    const std::size_t first_month =
        month_oldest.size() - std::min(month_oldest.size(), months_kept);
    for (std::size_t m = first_month; m < month_oldest.size(); ++m)
        keep[month_oldest[m]] = true;

    std::vector<year_month_day> remove;
    for (std::size_t i = 0; i < existing.size(); ++i)
        if (!keep[i])
            remove.push_back(existing[i]);
    return remove;
}

std::string backup_folder_name(const fs::path& database) {
    const std::vector<std::string> pieces = name_pieces(database.native());
    std::string name;
    for (const std::string& piece : pieces)
        name += piece;
    if (name.size() <= max_name_bytes)
        return name;
    // "%~" stands in no name written in full, where "%" is always followed
    // by two hex digits; so the shortened names are apart from those.
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(database.native()),
                                                       QCryptographicHash::Sha256);
    std::string tail;
    for (auto piece = pieces.rbegin();
         piece != pieces.rend() && tail.size() + piece->size() <= kept_tail_bytes; ++piece)
        tail.insert(0, *piece);
    return "%~" + digest.toHex().left(16).toStdString() + "-" + tail;
}

std::vector<CopyFile> copies_in(const fs::path& folder) {
    std::vector<CopyFile> copies;
    for (const fs::path& path : entries_of(folder)) {
        const std::string name = path.filename().string();
        std::optional<CopyFile> copy = before_restore(name);
        if (const auto day = backup_day(name))
            copy = CopyFile{{}, *day, 0};
        const auto status = copy ? entry_status(path) : std::nullopt;
        if (!status || !S_ISREG(status->st_mode))
            continue;
        copy->path = path;
        copies.push_back(std::move(*copy));
    }
    std::sort(copies.begin(), copies.end(), [](const CopyFile& a, const CopyFile& b) {
        return std::pair(a.day, a.before_restore) > std::pair(b.day, b.before_restore);
    });
    return copies;
}

std::optional<fs::path> write_copy(const std::string& database, const fs::path& folder,
                                   const std::string& name, const store::CopyOptions& options) {
    if (options.stop.stop_requested())
        return std::nullopt;
    fs::create_directories(folder);
    TemporaryCopy temporary(folder, name);
    store::CopyOptions steps = options;
    steps.after_step = [&] {
        // The disk starts writing what is copied so far, so that the flush
        // at the end waits for little. Only a hint; fsync reports failures.
        ::sync_file_range(temporary.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
        if (options.after_step)
            options.after_step();
    };
    if (store::copy_database(database, temporary.path().string(), steps) ==
        store::Copied::stopped)
        return std::nullopt;
    if (::fsync(temporary.fd()) != 0)
        fail_errno(temporary.path().string() + " nicht auf die Platte geschrieben");
    // The rename is not flushed: should a crash take it back, the copy is
    // still complete under its temporary name, which the next start clears
    // away before it makes the day's copy again.
    const fs::path target = folder / name;
    temporary.rename_to(target);
    return target;
}

std::vector<fs::path> remove_leftovers(const fs::path& folder, const Note& note) {
    std::vector<fs::path> removed;
    std::vector<fs::path> sidecars;
    for (const fs::path& path : entries_of(folder)) {
        const std::string name = path.filename().string();
        if (!is_temporary_copy(name))
            continue;
        const auto status = entry_status(path);
        if (!status)
            continue; // gone meanwhile
        if (!S_ISREG(status->st_mode)) {
            tell(note, no_regular_file(path));
            continue;
        }
        if (without_sidecar(name) != name) {
            sidecars.push_back(path);
            continue;
        }
        // O_NOFOLLOW and O_NONBLOCK: should the name have become a link or a
        // FIFO since, opening neither follows it nor waits.
        Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {
        }, named{};
        if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !same_file(opened, *status))
            continue;
        // A copy that is being written holds its lock; that one stays.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::lstat(path.c_str(), &named) == 0 && same_file(named, opened) &&
            ::unlink(path.c_str()) == 0)
            removed.push_back(path);
    }
    // SQLite's files beside a temporary copy go once the copy itself is gone.
    for (const fs::path& path : sidecars) {
        const std::string name = path.filename().string();
        if (!entry_status(path.parent_path() / std::string(without_sidecar(name))) &&
            ::unlink(path.c_str()) == 0)
            removed.push_back(path);
    }
    return removed;
}

std::vector<fs::path> prune_copies(const fs::path& folder, year_month_day today,
                                   const Note& note) {
    std::vector<year_month_day> days;
    for (const fs::path& path : entries_of(folder)) {
        const auto day = backup_day(path.filename().string());
        if (!day)
            continue;
        const auto status = entry_status(path);
        if (!status)
            continue;
        if (S_ISREG(status->st_mode))
            days.push_back(*day);
        else
            tell(note, no_regular_file(path));
    }
    std::vector<fs::path> removed;
    std::string failures;
    for (const auto day : backups_to_remove(std::move(days), today)) {
        const fs::path path = folder / backup_name(day);
        // unlink removes a file and never a folder that took its name meanwhile.
        if (::unlink(path.c_str()) == 0)
            removed.push_back(path);
        else if (errno != ENOENT)
            failures += (failures.empty() ? "" : "; ") + path.string() + ": " +
                        std::generic_category().message(errno);
    }
    if (!failures.empty())
        throw Error("Alte Sicherung nicht entfernt: " + failures);
    return removed;
}

} // namespace backup
