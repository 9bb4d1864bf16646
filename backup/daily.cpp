#include "backup/daily.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backup {

namespace fs = std::filesystem;

DailyResult daily_backup(const std::string& database, const fs::path& folder,
                         year_month_day today, const Note& note,
                         const store::CopyOptions& options) {
    const fs::path target = folder / backup_name(today);
    DailyResult result;
    // A copy asked to stop before it begins touches nothing: each stage below
    // opens files or a connection, and the program's end waits for it.
    const auto stopped = [&options] { return options.stop.stop_requested(); };
    if (stopped())
        return result;
    try {
        result.leftovers = remove_leftovers(folder, note);
        struct stat status {};
        if (::lstat(target.c_str(), &status) == 0) {
            if (!S_ISREG(status.st_mode) && note)
                note(target.string() + " ist keine gewöhnliche Datei; heute keine Sicherung");
            return result;
        }
        // Nothing to keep, and no folder to make, for a database without entries.
        if (stopped() || !store::holds_entries(database, options.busy_timeout) || stopped())
            return result;
        result.copy = write_copy(database, folder, backup_name(today), options);
        if (!result.copy)
            return result;
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error("Sicherung " + target.string() + " nicht geschrieben: " + e.what());
    }
    try {
        result.removed = prune_copies(folder, today, note);
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error("Alte Sicherungen in " + folder.string() + " nicht geprüft: " + e.what());
    }
    return result;
}

void back_up(const fs::path& database, const fs::path& root, year_month_day today,
             const Note& note, std::stop_token stop) noexcept {
    const auto say = [&note](const std::string& line) {
        if (note)
            note(line);
    };
    if (root.empty()) {
        say("Sicherung: kein persönlicher Ordner bekannt");
        return;
    }
    if (stop.stop_requested()) // the next start makes the copy
        return;
    std::optional<fs::path> copy;
    try {
        copy = daily_backup(database.native(), root / backup_folder_name(database), today, note,
                            {.stop = stop})
                   .copy;
    } catch (const std::exception& error) {
        say(error.what());
    }
    // The copies made while all databases shared one folder stay where they
    // are and go by the keep rule as before; a stopped copy leaves them to
    // the next start.
    if (!copy && stop.stop_requested())
        return;
    try {
        remove_leftovers(root, note);
        if (copy)
            prune_copies(root, today, note);
    } catch (const std::exception& error) {
        say(error.what());
    }
}

void DailyCopy::start(fs::path database, fs::path root, year_month_day today, Note note) {
    thread_ = std::jthread([database = std::move(database), root = std::move(root), today,
                            note = std::move(note)](std::stop_token stop) {
        // The copy gives way to the window whenever both want the processor
        // (and, following it, the disk). Not the idle class: a step holds a
        // read lock that a save waits for, and an idle thread on a busy
        // machine may not run again for seconds.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        back_up(database, root, today, note, stop);
    });
}

void DailyCopy::stop() {
    thread_ = std::jthread();
}

} // namespace backup
