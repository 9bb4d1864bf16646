// How the program is put together, in one place: the home folder and the
// folders below it, the look, the window's environment, the window, and the
// day's copy of the database once the window is painted.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <thread>

namespace app {

// The user's home folder exactly as the system spells it (paths are bytes,
// not necessarily UTF-8): `home_variable` (the value of HOME) unless it is
// missing or empty, else what `password_home` gives (the password database's
// entry), else empty.
std::filesystem::path home_folder(const char* home_variable,
                                  const std::function<std::filesystem::path()>& password_home);

// home_folder() of this process: HOME, then this user's password entry.
std::filesystem::path user_home();

// Where the program keeps its files, below the home folder.
struct Places {
    std::filesystem::path home;       // empty when no home folder is known
    std::filesystem::path statements; // <home>/Einsatzbelege: one folder per year of statements
    std::filesystem::path backups;    // <statements>/Sicherungen: one folder per database

    static Places under(const std::filesystem::path& home);

    // `statements` as Qt's text, for the export: empty without a home folder,
    // and when the path is no UTF-8 text, which Qt cannot name exactly (it
    // would write into a folder beside it instead).
    QString statements_text() const;
};

// The name of the folder in Places::backups for the copies of the database
// at `database` (an absolute path): the path without its leading "/", each
// further "/" written "-", and "-", "%", control characters, bytes that are
// no UTF-8 and a leading "." written %XX. So every path has its own folder,
// and "/home/anna/ehrenamt_daten.db" reads "home-anna-ehrenamt_daten.db". A
// name longer than a file system takes keeps the path's end, behind "%~" and
// the first 16 hex digits of the path's SHA-256.
std::string backup_folder_name(const std::filesystem::path& database);

// The day's copy of the database at `database` into its own folder below
// `places.backups`; then the copies made before each database had its folder,
// directly in `places.backups`, go by the same keep rule. Each problem is one
// line on `log`; nothing stops the program.
void back_up(const std::filesystem::path& database, const Places& places,
             std::chrono::year_month_day today, std::ostream& log) noexcept;

// back_up on a thread of its own, which owns its connections and nothing
// the window touches. Waits for the copy to end when it goes.
class DailyCopy {
public:
    DailyCopy() = default;
    ~DailyCopy() { wait(); }
    DailyCopy(const DailyCopy&) = delete;
    DailyCopy& operator=(const DailyCopy&) = delete;

    // Starts the copy; a copy already started is waited for first.
    void start(std::filesystem::path database, Places places, std::chrono::year_month_day today,
               std::ostream& log);
    void wait();

private:
    std::thread thread_;
};

// Runs `work` once, right after the first paint pass of the application's
// widgets, or after `latest` when nothing is painted by then (a window shown
// on a hidden desktop). Needs a QCoreApplication.
class AfterFirstPaint : public QObject {
public:
    explicit AfterFirstPaint(std::function<void()> work,
                             std::chrono::milliseconds latest = std::chrono::seconds(2));
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run();

    std::function<void()> work_;
    bool done_ = false;
};

// The program after QApplication is made: the dark look, the places, the
// window on the real environment, the event loop, and the day's copy once
// the window's first paint is on the screen (at the latest when the window
// closes). Returns the exit status: non-zero when the window cannot be
// built. When the window closes during the copy, the copy ends before this
// returns.
int run();

} // namespace app
