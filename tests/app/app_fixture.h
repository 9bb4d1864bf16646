// A window on a temporary database in a temporary folder, with dialogs that
// answer from a script, a clock that says what it is told, a home folder in
// the temporary folder, and a viewer and a file manager that only record
// what they are to open.
#pragma once

#include "app/app.h"
#include "app/dark_mode.h"
#include "app/entry_model.h"
#include "app/entry_view.h"
#include "app/environment.h"
#include "app/flat_button.h"
#include "app/status_line.h"
#include "store/store.h"
#include "tests/statement/recording_viewer.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '{';
    for (const QString& text : texts)
        *out << " \"" << text.toStdString() << '"';
    *out << " }";
}

namespace testing_app {

struct FakeDialogs : app::Dialogs {
    struct Shown {
        QString title;
        QString text;
        QString detail{};
        QString spoken_detail{};
    };
    std::deque<std::optional<QString>> answers; // for ask_text, in order; empty -> cancel
    bool answer_yes = true;
    std::function<void()> on_ask; // runs before each ask_text answer
    // The ask_text (counted from 1) that is closed with Ctrl+Q; 0 for none.
    int quit_at = 0;
    std::vector<Shown> prompts, errors, questions, infos;
    struct Choice {
        QString title;
        QString text;
        QStringList entries; // as shown
        QStringList spoken;  // as a screen reader hears them
    };
    std::vector<Choice> choices;
    std::optional<int> choose; // the row choose_entry answers; none: the list is closed

    std::optional<QString> ask_text(QWidget*, const QString& title,
                                    const QString& prompt) override {
        prompts.push_back({title, prompt});
        if (on_ask)
            on_ask();
        if (quit_at == static_cast<int>(prompts.size())) {
            quit_ = true;
            return std::nullopt;
        }
        if (answers.empty())
            return std::nullopt;
        std::optional<QString> answer;
        answer.swap(answers.front());
        answers.pop_front();
        return answer;
    }
    void show_error(QWidget*, const QString& title, const QString& text,
                    const app::Message& detail) override {
        errors.push_back({title, text, detail.shown(), detail.spoken()});
    }
    bool quit_asked() const override { return quit_; }
    bool ask_yes_no(QWidget*, const QString& title, const QString& text,
                    const app::Message& detail) override {
        questions.push_back({title, text, detail.shown(), detail.spoken()});
        return answer_yes;
    }
    void show_info(QWidget*, const QString& title, const QString& text) override {
        infos.push_back({title, text});
    }
    std::optional<int> choose_entry(QWidget*, const QString& title, const QString& text,
                                    const std::vector<app::Message>& entries) override {
        Choice choice{title, text, {}, {}};
        for (const app::Message& entry : entries) {
            choice.entries << entry.shown();
            choice.spoken << entry.spoken();
        }
        choices.push_back(choice);
        return choose;
    }
    std::optional<std::size_t> copy_choice; // what the restore dialog answers
    std::vector<std::vector<backup::CopyFile>> offered_copies;
    std::optional<std::size_t> choose_copy(QWidget*, const std::string&,
                                           const std::vector<backup::CopyFile>& copies) override {
        offered_copies.push_back(copies);
        return copy_choice;
    }

private:
    bool quit_ = false;
};

struct FakeClock : app::Clock {
    QDate day;
    mutable int reads = 0;
    std::function<void()> on_read; // runs at each reading, before the date is returned
    QDate today() const override {
        ++reads;
        if (on_read)
            on_read();
        return day;
    }
};

using testing_support::RecordingViewer;

struct RecordingFileManager : app::FileManager {
    QStringList opened; // every folder it was asked to show, in order
    bool starts = true; // false: as if there were no file manager
    bool open_folder(const QString& absolute_path) override {
        opened << absolute_path;
        return starts;
    }
};

inline QApplication& qt_application() {
    static int argc = 1;
    static char name[] = "einsatzbuch_test";
    static char* argv[] = {name, nullptr};
    static auto* application = [] {
        auto* made = new QApplication(argc, argv); // lives to the end of the process
        app::apply_dark_mode();                    // as the program's start does
        return made;
    }();
    return *application;
}

// The colour a widget shows near its left edge (inside a focus ring), half way down.
inline QColor fill_of(QWidget* widget) {
    return widget->grab().toImage().pixelColor(6, widget->height() / 2);
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        qt_application();
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override { close(); }

    // The database file the window works on, and the database as it sees it.
    QString db_file() const { return dir_.filePath(store::DB_NAME); }
    store::Store db() const { return store::Store(db_file().toStdString()); }
    // The home folder whose Einsatzbelege folder the window's export writes
    // into; made by the export.
    QString home() const { return dir_.filePath(QStringLiteral("home")); }
    // The database's folder of copies; made by the first copy.
    std::filesystem::path copies() const {
        return (home() + QStringLiteral("/Einsatzbelege/Sicherungen/db")).toStdString();
    }

    void store_profile(const std::string& name = "Erika Muster",
                       const std::string& verein = "TSV Beispiel") {
        db().init_db();
        db().save_profile(name, verein);
    }

    // Builds the window on `today`; the test keeps the fakes.
    app::App& open(QDate today = QDate(2025, 3, 15), QString logo_file = {},
                   std::chrono::milliseconds busy_timeout = store::default_busy_timeout) {
        auto fake_dialogs = std::make_unique<FakeDialogs>();
        auto fake_clock = std::make_unique<FakeClock>();
        auto recording_viewer = std::make_unique<RecordingViewer>();
        auto recording_files = std::make_unique<RecordingFileManager>();
        dialogs = fake_dialogs.get();
        clock = fake_clock.get();
        viewer = recording_viewer.get();
        file_manager = recording_files.get();
        fake_clock->day = today;
        fake_dialogs->answers = std::move(next_answers);
        fake_dialogs->on_ask = std::move(next_on_ask);
        fake_dialogs->quit_at = std::exchange(next_quit_at, 0);
        next_answers.clear();
        next_on_ask = nullptr;
        window_ = std::make_unique<app::App>(app::Environment{
            std::move(fake_dialogs), std::move(fake_clock),
            store::Store(db_file().toStdString(), busy_timeout), std::move(logo_file),
            home() + QStringLiteral("/Einsatzbelege"), std::move(recording_viewer),
            std::move(recording_files), copies()});
        clock->reads = 0;
        return *window_;
    }

    // Entries A (1 March 2025, 1 h) and B (2 March, 0.1 + 0.2 h: hours with
    // no short decimal), both listed on the default 15 March 2025; the list
    // shows B first.
    app::App&
    open_with_a_and_b(std::chrono::milliseconds busy_timeout = store::default_busy_timeout) {
        store_profile();
        db().insert_entry("2025-03-01", "A", 1.0);
        db().insert_entry("2025-03-02", "B", 0.1 + 0.2);
        return open(QDate(2025, 3, 15), {}, busy_timeout);
    }

    void close() { window_.reset(); }

    // The texts of one column of the list, top row first.
    QStringList column(app::EntryModel::Column col) const {
        QStringList texts;
        const app::EntryModel& model = window_->entries();
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.data(model.index(row, col)).toString();
        return texts;
    }

    QString dir_path() const { return dir_.path(); }

    // What the dialogs of the next open() answer, and what runs as they ask.
    std::deque<std::optional<QString>> next_answers;
    std::function<void()> next_on_ask;
    int next_quit_at = 0; // the next open()'s ask_text that Ctrl+Q closes
    FakeDialogs* dialogs = nullptr;
    FakeClock* clock = nullptr;
    RecordingViewer* viewer = nullptr;
    RecordingFileManager* file_manager = nullptr;

private:
    std::unique_ptr<app::App> window_;
    QTemporaryDir dir_;
};

} // namespace testing_app
