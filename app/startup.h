// How the program is put together, in one place: the home folder and the
// folders below it, the look, the window's environment, the window, the
// day's copy of the database once the window is painted, and the end of the
// program when the desktop asks for it.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>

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

// Closes every window, as Ctrl+Q closes the main window, when the process
// gets SIGTERM (the desktop's log-out): the signal handler only writes to a
// pipe, which the event loop reads. Needs a QCoreApplication.
class CloseOnTerminate : public QObject {
public:
    CloseOnTerminate();
    ~CloseOnTerminate() override;
};

// The program after QApplication is made: the dark look, the places, the
// window on the real environment, the event loop, and the day's copy a
// moment after the window's first paint is on the screen. Returns the exit status:
// non-zero when the window cannot be built. A copy still running when the
// window closes is stopped within one step (the next start makes it).
int run();

} // namespace app
