// Installs this build tree into a temporary prefix and checks what a user of the
// installed program gets: the files in their places, a program that finds its logo
// in the data folder and keeps its database in the folder it was started from.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sqlite3.h>

namespace {

const QString app_id = QStringLiteral("org.einsatzbuch.Einsatzbuch");

struct Outcome {
    int exit_code = -1;
    QString out;
    QString err;
};

// Starts `program` and waits up to 10 s for it to start and 120 s for it to end. On either timeout
// it kills the process, waits for it to end, and returns exit_code -1 with the error text in err.
// An empty work_dir keeps this test's own working directory.
Outcome run_program(const QString& program, const QStringList& args, const QString& work_dir = {},
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (!work_dir.isEmpty())
        p.setWorkingDirectory(work_dir);
    p.start(program, args);
    Outcome r;
    // If the start fails, waitForFinished is not called and the same kill path runs.
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
        r.err = program + QStringLiteral(": ") + p.errorString();
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crashed process has no meaningful exit code, so a crash gives -1 and any check for 0
    // fails.
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// The user tables of the database at `path`, read without creating the file.
QStringList tables(const QString& path) {
    QStringList names;
    // A missing file gives an empty list without SQLite ever being opened.
    if (!QFileInfo::exists(path))
        return names;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        // The program under test may be writing the database while this reads it. A read waits up
        // to a second for its lock; a step that still fails ends the loop early, and the polling
        // caller simply reads again.
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* stmt = nullptr;
        // Leaves out SQLite's internal tables and sorts by name, so the result can be compared
        // with a sorted list.
        if (sqlite3_prepare_v2(db,
                               "SELECT name FROM sqlite_master WHERE type = 'table' "
                               "AND name NOT LIKE 'sqlite_%' ORDER BY name",
                               -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                names << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
    }
    // Closes even when the open failed, since sqlite3_open_v2 can hand back a handle in that case
    // too.
    sqlite3_close(db);
    return names;
}

// The value of `key` in the [Desktop Entry] group of a .desktop file.
QString desktop_value(const QString& file, const QString& key) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // The first line that starts with "key=" wins, trimmed after the '='. Both an unreadable file
    // and a missing key give an empty string.
    const QString prefix = key + QLatin1Char('=');
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    return {};
}

// A QCoreApplication for one suite; QProcess and the path functions need one.
std::unique_ptr<QCoreApplication> core_application() {
    // QCoreApplication keeps references to argc and argv, so they are static and outlive every
    // application object made here.
    static int argc = 1;
    static char name[] = "release_install_test";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

// Each suite using this fixture runs one cmake --install into a fresh temporary prefix in
// SetUpTestSuite. A failed install is only recorded there; SetUp then fails every test with the
// install log.
class Installed : public testing::Test {
protected:
    static void SetUpTestSuite() {
        app_ = core_application();
        prefix_dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(prefix_dir_->isValid());
        // Canonical, so that paths printed by the installed programs compare equal even when the
        // temporary folder lies behind a symbolic link.
        prefix_ = QDir(prefix_dir_->path()).canonicalPath();
        const Outcome install =
            run_program(QStringLiteral(EINSATZBUCH_CMAKE),
                        {QStringLiteral("--install"), QStringLiteral(EINSATZBUCH_BUILD_DIR),
                         QStringLiteral("--prefix"), prefix_});
        install_ok_ = install.exit_code == 0;
        if (!install_ok_)
            install_log_ = install.out + install.err;
    }
    static void TearDownTestSuite() {
        // The prefix goes first and the application last, the reverse of their creation.
        prefix_dir_.reset();
        app_.reset();
    }
    void SetUp() override { ASSERT_TRUE(install_ok_) << install_log_.toStdString(); }

    static QString in_prefix(const QString& relative) {
        return prefix_ + QLatin1Char('/') + relative;
    }

    static inline std::unique_ptr<QCoreApplication> app_;
    static inline std::unique_ptr<QTemporaryDir> prefix_dir_;
    static inline QString prefix_;
    static inline bool install_ok_ = false;
    static inline QString install_log_;
};

TEST_F(Installed, PutsEveryFileInItsPlace) {
    // `%1x%1` takes one argument twice: arg(16) gives share/icons/hicolor/16x16/apps/<app_id>.png.
    const QString icon = QStringLiteral("share/icons/hicolor/%1x%1/apps/") + app_id + ".png";
    struct Case {
        QString path;
        int image_size; // 0: not an image
    };
    const Case cases[] = {
        {QStringLiteral("share/einsatzbuch/logoplix.png"), 256},
        {QStringLiteral("share/applications/") + app_id + ".desktop", 0},
        {QStringLiteral("share/metainfo/") + app_id + ".metainfo.xml", 0},
        {QStringLiteral("share/doc/einsatzbuch/Benutzerhandbuch.md"), 0},
        {QStringLiteral("share/doc/einsatzbuch/copyright"), 0},
        {QStringLiteral("share/doc/einsatzbuch/changelog.gz"), 0},
        {QStringLiteral("share/man/man1/einsatzbuch.1.gz"), 0},
        {icon.arg(16), 16},
        {icon.arg(24), 24},
        {icon.arg(32), 32},
        {icon.arg(48), 48},
        {icon.arg(64), 64},
        {icon.arg(128), 128},
        {icon.arg(256), 256},
        {icon.arg(512), 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QFileInfo file(in_prefix(c.path));
        // ASSERT ends the test at the first missing file; SCOPED_TRACE names that file in the
        // message.
        ASSERT_TRUE(file.isFile());
        EXPECT_GT(file.size(), 0);
        if (c.image_size > 0) {
            // A file QImage cannot load gives a null image of size 0x0, so the size check fails.
            const QImage image(file.filePath());
            EXPECT_EQ(image.size(), QSize(c.image_size, c.image_size));
            EXPECT_TRUE(image.hasAlphaChannel());
        }
    }
    EXPECT_TRUE(QFileInfo(in_prefix(QStringLiteral("bin/einsatzbuch"))).isExecutable());

    // The menu entry starts the installed program and shows the installed icon.
    const QString desktop = in_prefix(QStringLiteral("share/applications/") + app_id + ".desktop");
    // Exec is expected as the bare program name, and Icon as the app id that names the installed
    // icon files.
    EXPECT_EQ(desktop_value(desktop, QStringLiteral("Exec")), QStringLiteral("einsatzbuch"));
    EXPECT_EQ(desktop_value(desktop, QStringLiteral("Icon")), app_id);
}

TEST_F(Installed, ProgramFindsItsLogoInTheDataFolder) {
    const QString probe = in_prefix(QStringLiteral("bin/logo_probe"));
    // The helper is copied into bin beside the installed program, because it reports where a
    // program in that folder looks for its logo.
    ASSERT_TRUE(QFile::copy(QStringLiteral(EINSATZBUCH_LOGO_PROBE), probe));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());

    // Run from an unrelated working directory, so the lookup cannot succeed by reading the current
    // folder.
    const Outcome r = run_program(probe, {}, elsewhere.path());
    // Removed before the assertions, which may return early.
    QFile::remove(probe);
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), in_prefix(QStringLiteral("share/einsatzbuch/logoplix.png")));
}

TEST_F(Installed, ProgramCreatesItsDatabaseInTheWorkingDirectory) {
    QTemporaryDir work;
    QTemporaryDir home;
    ASSERT_TRUE(work.isValid() && home.isValid());
    // The offscreen platform lets the GUI start without a display. HOME points to an empty folder,
    // so a database written to home is caught and the real home stays untouched.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());

    // On a first start the program waits in the profile dialog, so it keeps running:
    // watch the database until both tables are there.
    QProcess app;
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(work.path());
    app.start(in_prefix(QStringLiteral("bin/einsatzbuch")), {});
    ASSERT_TRUE(app.waitForStarted(10000)) << app.errorString().toStdString();

    const QString db = work.filePath(QStringLiteral("ehrenamt_daten.db"));
    const QStringList expected = {QStringLiteral("arbeitseinsaetze"),
                                  QStringLiteral("einstellungen")};
    QStringList found;
    // Polls for up to 30 s. waitForFinished(100) is the pause between reads and returns early if
    // the program exits; the loop stops once both tables exist or the program has ended.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        found = tables(db);
        if (found == expected || app.state() == QProcess::NotRunning)
            break;
        app.waitForFinished(100);
    }
    // One last read, so tables written just before the program exited are still seen.
    found = tables(db);
    // A program still waiting in its dialog is killed before the checks.
    if (app.state() != QProcess::NotRunning) {
        app.kill();
        app.waitForFinished();
    }
    EXPECT_EQ(found, expected) << app.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(in_prefix(QStringLiteral("bin/ehrenamt_daten.db"))));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("ehrenamt_daten.db"))));
}

// Package names in a Debian relation list such as "a (>= 1), b | c".
QSet<QString> package_names(const QString& relations) {
    // "a (>= 1), b | c" splits at commas into "a (>= 1)" and " b | c", then at '|'. Each part
    // keeps its text before the first space after trimming, giving {a, b, c}.
    QSet<QString> names;
    for (const QString& relation : relations.split(QLatin1Char(','), Qt::SkipEmptyParts))
        for (const QString& alternative : relation.split(QLatin1Char('|')))
            names << alternative.trimmed().section(QLatin1Char(' '), 0, 0);
    return names;
}

// Outside checkers of the desktop entry and the AppStream data, when installed.
struct Checker {
    const char* tool;
    QStringList args;
    QString file;
};

// gtest prints only the tool name for this parameter, instead of a dump of its bytes.
void PrintTo(const Checker& c, std::ostream* os) {
    *os << c.tool;
}

// Inherits the Installed fixture, so this suite makes its own install into its own temporary
// prefix.
class InstalledMetadata : public Installed, public testing::WithParamInterface<Checker> {};

TEST_P(InstalledMetadata, PassesItsValidator) {
    const Checker& c = GetParam();
    const QString tool = QStandardPaths::findExecutable(QString::fromLatin1(c.tool));
    // A validator missing from PATH skips its case rather than failing it.
    if (tool.isEmpty())
        GTEST_SKIP() << c.tool << " is not installed";
    const Outcome r = run_program(tool, c.args + QStringList{in_prefix(c.file)});
    EXPECT_EQ(r.exit_code, 0) << (r.out + r.err).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Release, InstalledMetadata,
    testing::Values(Checker{"desktop-file-validate",
                            {},
                            QStringLiteral("share/applications/") + app_id + ".desktop"},
                    Checker{"appstreamcli",
                            {QStringLiteral("validate"), QStringLiteral("--no-net")},
                            QStringLiteral("share/metainfo/") + app_id + ".metainfo.xml"}),
    [](const testing::TestParamInfo<Checker>& info) {
        // The names follow the order of the Values list: index 0 is the desktop entry checker.
        return info.index == 0 ? std::string("DesktopEntry") : std::string("AppStream");
    });

// The Debian package built from this tree with cpack, as a user would build it.
class Package : public testing::Test {
protected:
    // Builds the .deb once per suite. The package is kept only when cpack exits with 0 and exactly
    // one .deb appears; otherwise the cpack output is kept for SetUp to report. Sanitized builds
    // build nothing.
    static void SetUpTestSuite() {
        app_ = core_application();
        if (EINSATZBUCH_SANITIZED)
            return;
        out_dir_ = std::make_unique<QTemporaryDir>();
        if (!out_dir_->isValid()) {
            cpack_log_ = QStringLiteral("no temporary folder: ") + out_dir_->errorString();
            return;
        }
        const Outcome r =
            run_program(QStringLiteral(EINSATZBUCH_CPACK),
                        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                         QStringLiteral(EINSATZBUCH_BUILD_DIR "/CPackConfig.cmake"),
                         QStringLiteral("-B"), out_dir_->path()});
        const QStringList debs =
            QDir(out_dir_->path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        if (r.exit_code == 0 && debs.size() == 1)
            deb_ = out_dir_->filePath(debs.front());
        else
            cpack_log_ = r.out + r.err;
    }
    static void TearDownTestSuite() {
        out_dir_.reset();
        app_.reset();
    }
    void SetUp() override {
        // Instrumented builds are never packaged.
        if (EINSATZBUCH_SANITIZED)
            GTEST_SKIP() << "sanitizer build";
        // An empty deb_ means cpack failed or the temporary folder could not be made; cpack_log_
        // says which.
        ASSERT_FALSE(deb_.isEmpty()) << cpack_log_.toStdString();
    }

    static inline std::unique_ptr<QCoreApplication> app_;
    static inline std::unique_ptr<QTemporaryDir> out_dir_;
    static inline QString deb_;
    static inline QString cpack_log_;
};

// Debian's package checker finds no error and no warning, and no lack of hardening
// (fortify, relro, bindnow, PIE) at any level.
TEST_F(Package, PassesLintian) {
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty())
        GTEST_SKIP() << "lintian is not installed";
    // --fail-on makes errors and warnings change the exit code. --display-info also prints
    // info-level tags, where hardening tags can appear, and a display limit of 0 lists every
    // instance of a tag.
    const Outcome r =
        run_program(lintian, {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                              QStringLiteral("--display-info"),
                              QStringLiteral("--tag-display-limit"), QStringLiteral("0"), deb_});
    EXPECT_EQ(r.exit_code, 0) << (r.out + r.err).toStdString();
    QStringList faults;
    // Collects error and warning lines and any hardening tag whatever its level, including info
    // lines.
    for (const QString& line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1String("E: ")) || line.startsWith(QLatin1String("W: ")) ||
            line.contains(QLatin1String(": hardening-")))
            faults << line;
    EXPECT_TRUE(faults.isEmpty()) << r.out.toStdString();
}

// The package depends on what dpkg-shlibdeps finds the program linking (Qt,
// SQLite, the C and C++ runtimes) and on the fonts named beside it.
TEST_F(Package, DependsOnTheLinkedLibrariesAndTheFonts) {
    const QString dpkg_deb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
    if (dpkg_deb.isEmpty())
        GTEST_SKIP() << "dpkg-deb is not installed";
    const Outcome r =
        run_program(dpkg_deb, {QStringLiteral("--field"), deb_, QStringLiteral("Depends")});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    // simplified joins a Depends value that dpkg-deb prints over several lines into one line.
    const QSet<QString> depends = package_names(r.out.simplified());
    QStringList expected{QStringLiteral("libc6"),         QStringLiteral("libstdc++6"),
                         QStringLiteral("libqt6core6"),   QStringLiteral("libqt6gui6"),
                         QStringLiteral("libqt6widgets6"), QStringLiteral("libsqlite3-0")};
    // The font packages come as one ", "-separated list.
    expected += QStringLiteral(EINSATZBUCH_DEB_FONTS).split(QStringLiteral(", "));
    for (const QString& package : expected)
        EXPECT_TRUE(depends.contains(package)) << package.toStdString() << " in "
                                               << r.out.toStdString();
    // The program is expected not to depend on Qt's SVG library.
    EXPECT_FALSE(depends.contains(QStringLiteral("libqt6svg6"))) << r.out.toStdString();
}

} // namespace
