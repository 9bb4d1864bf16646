#include "app/startup.h"

#include "app/app.h"
#include "app/dark_mode.h"
#include "app/environment.h"
#include "store/backup.h"

#include <QApplication>
#include <QByteArray>
#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <pwd.h>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace app {
namespace {

namespace fs = std::filesystem;

// The longest file name the usual file systems take, in bytes.
constexpr std::size_t max_name_bytes = 255;
// What a shortened folder name keeps of the path's end.
constexpr std::size_t kept_tail_bytes = 200;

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

void back_up(const fs::path& database, const Places& places, std::chrono::year_month_day today,
             std::ostream& log) noexcept {
    const store::BackupNote note = [&log](const std::string& line) { log_line(log, line); };
    if (places.backups.empty()) {
        log_line(log, "Sicherung: kein persönlicher Ordner bekannt");
        return;
    }
    std::optional<fs::path> copy;
    try {
        const fs::path folder = places.backups / backup_folder_name(database);
        copy = store::daily_backup(database.native(), folder, today, note).copy;
    } catch (const std::exception& error) {
        log_line(log, error.what());
    }
    // The copies made while all databases shared one folder stay where they
    // are and go by the keep rule as before.
    try {
        store::remove_leftovers(places.backups, note);
        if (copy)
            store::prune_copies(places.backups, today, note);
    } catch (const std::exception& error) {
        log_line(log, error.what());
    }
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

void DailyCopy::start(fs::path database, Places places, std::chrono::year_month_day today,
                      std::ostream& log) {
    wait();
    thread_ =
        std::thread([database = std::move(database), places = std::move(places), today, &log] {
            // The copy gives way to the window whenever both want the processor
            // (and, following it, the disk).
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
            back_up(database, places, today, log);
        });
}

void DailyCopy::wait() {
    if (thread_.joinable())
        thread_.join();
}

int run() {
    apply_dark_mode();
    const Places places = Places::under(user_home());
    const QString statements = places.statements_text();
    if (!places.home.empty() && statements.isEmpty())
        log_line(std::cerr, "Der Ordner " + places.statements.string() +
                                " ist kein UTF-8-Pfad; Abrechnungen können dort nicht "
                                "gespeichert werden");
    // The real world: DB_NAME in the working directory, Qt's dialogs, the
    // system clock, the logo's path fixed now, the statements' folder, okular.
    Environment environment = Environment::standard(statements);
    const fs::path database = absolute_path(environment.store.path());
    const QDate today = environment.clock->today();

    DailyCopy copy; // outlives the window: waited for once the window is gone
    std::unique_ptr<App> window;
    try {
        window = std::make_unique<App>(std::move(environment));
    } catch (const std::exception& error) {
        log_line(std::cerr, error.what());
        return 1;
    }
    if (window->quit_asked()) // Ctrl+Q in the first start's profile dialog
        return 0;
    window->show();
    bool copy_started = false;
    const auto start_copy = [&] {
        if (std::exchange(copy_started, true))
            return;
        try {
            copy.start(database, places, calendar_day(today), std::cerr);
        } catch (const std::exception& error) {
            log_line(std::cerr, std::string("Sicherung nicht begonnen: ") + error.what());
        }
    };
    // The copy never delays the window's first paint and takes no input from
    // it: it begins once that paint is on the screen.
    const AfterFirstPaint after_first_paint(start_copy);
    const int status = QApplication::exec();
    start_copy(); // the window closed before it was painted: the copy is made now
    window.reset();
    copy.wait();
    return status;
}

} // namespace app
