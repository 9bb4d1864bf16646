#include "app/startup.h"

#include "app/app.h"
#include "app/dark_mode.h"
#include "app/environment.h"
#include "backup/daily.h"

#include <QApplication>
#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <pwd.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace app {
namespace {

namespace fs = std::filesystem;

// How long after the window's first paint the day's copy begins.
constexpr std::chrono::milliseconds copy_after_first_paint{250};

// One line on `log`, whole, with the program's name in front; a failure to
// write it is ignored, there is nowhere left to tell.
void log_line(std::ostream& log, std::string text) noexcept {
    try {
        std::replace(text.begin(), text.end(), '\n', ' ');
        const std::string line = "einsatzbuch: " + text + '\n';
        log.write(line.data(), static_cast<std::streamsize>(line.size()));
        log.flush();
    } catch (...) {
    }
}

// This user's home folder in the password database, or empty.
fs::path password_database_home() {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? std::size_t(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (error != 0 || found == nullptr || found->pw_dir == nullptr)
        return {};
    return fs::path(found->pw_dir);
}

std::chrono::year_month_day calendar_day(QDate date) {
    using namespace std::chrono;
    return year{date.year()} / month{static_cast<unsigned>(date.month())} /
           day{static_cast<unsigned>(date.day())};
}

// The database's path as copies are filed under: absolute, with links and
// "." or ".." resolved as far as the path exists.
fs::path absolute_path(const std::string& database) {
    std::error_code error;
    const fs::path absolute = fs::absolute(database, error);
    if (error)
        return database;
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute : canonical;
}

} // namespace

fs::path home_folder(const char* home_variable, const std::function<fs::path()>& password_home) {
    if (home_variable != nullptr && *home_variable != '\0')
        return fs::path(home_variable);
    return password_home();
}

fs::path user_home() {
    return home_folder(std::getenv("HOME"), password_database_home);
}

Places Places::under(const fs::path& home) {
    if (home.empty())
        return {};
    const fs::path statements = home / "Einsatzbelege";
    return {home, statements, statements / "Sicherungen"};
}

QString Places::statements_text() const {
    const QByteArray bytes = QByteArray::fromStdString(statements.native());
    const QString text = QFile::decodeName(bytes);
    return QFile::encodeName(text) == bytes ? text : QString();
}

AfterFirstPaint::AfterFirstPaint(std::function<void()> work, std::chrono::milliseconds latest)
    : work_(std::move(work)) {
    QCoreApplication::instance()->installEventFilter(this);
    QTimer::singleShot(latest, this, &AfterFirstPaint::run);
}

bool AfterFirstPaint::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        QCoreApplication::instance()->removeEventFilter(this);
        // A posted call runs after the whole paint pass this event is in.
        QTimer::singleShot(0, this, &AfterFirstPaint::run);
    }
    return QObject::eventFilter(watched, event);
}

void AfterFirstPaint::run() {
    QCoreApplication::instance()->removeEventFilter(this);
    if (std::exchange(done_, true))
        return;
    work_();
}

namespace {

int terminate_pipe[2] = {-1, -1};

void on_terminate(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(terminate_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

CloseOnTerminate::CloseOnTerminate() {
    if (::pipe2(terminate_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminate_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [] {
        char bytes[16];
        while (::read(terminate_pipe[0], bytes, sizeof bytes) > 0) {
        }
        QApplication::closeAllWindows(); // modal dialogs first, then the window
    });
    struct sigaction action {};
    action.sa_handler = on_terminate;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
}

CloseOnTerminate::~CloseOnTerminate() {
    if (terminate_pipe[0] < 0)
        return;
    ::signal(SIGTERM, SIG_DFL);
    for (int& end : terminate_pipe)
        ::close(std::exchange(end, -1));
}

int run() {
    apply_dark_mode();
    const Places places = Places::under(user_home());
    const QString statements = places.statements_text();
    if (!places.home.empty() && statements.isEmpty())
        log_line(std::cerr, "Der Ordner " + places.statements.string() +
                                " ist kein UTF-8-Pfad; Abrechnungen können dort nicht "
                                "gespeichert werden");
    const fs::path database = absolute_path(store::DB_NAME);
    const fs::path copies = places.backups.empty()
                                ? fs::path()
                                : places.backups / backup::backup_folder_name(database);
    // The real world: DB_NAME in the working directory, Qt's dialogs, the
    // system clock, the logo's path fixed now, the statements' folder, the
    // database's folder of copies, okular.
    Environment environment = Environment::standard(statements, copies);
    const QDate today = environment.clock->today();

    backup::DailyCopy copy; // stopped once the window is gone
    std::unique_ptr<App> window;
    try {
        window = std::make_unique<App>(std::move(environment));
    } catch (const std::exception& error) {
        log_line(std::cerr, error.what());
        return 1;
    }
    if (window->quit_asked()) // Ctrl+Q in the first start's profile dialog
        return 0;
    const CloseOnTerminate close_on_terminate;
    window->show();
    // The copy never delays the window's first paint and takes no input from
    // it: it begins a moment after that paint is on the screen, once the
    // window's own work for it is done. A window closed before that (opened
    // to look something up) ends without a copy to stop; the next start
    // makes it.
    const AfterFirstPaint after_first_paint([&] {
        QTimer::singleShot(copy_after_first_paint, window.get(), [&] {
            try {
                copy.start(database, places.backups, calendar_day(today),
                           [](const std::string& line) { log_line(std::cerr, line); });
            } catch (const std::exception& error) {
                log_line(std::cerr, std::string("Sicherung nicht begonnen: ") + error.what());
            }
        });
    });
    const int status = QApplication::exec();
    copy.stop();
    window.reset();
    return status;
}

} // namespace app
