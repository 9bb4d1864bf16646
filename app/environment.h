// What the window needs from the world outside it: modal dialogs, the clock,
// the database, the logo file, the statements' folder, the document viewer
// and the database's folder of copies. The program uses the real ones; tests hand in their own.
#pragma once

#include "backup/copies.h"
#include "app/message.h"
#include "statement/export.h"
#include "store/store.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace app {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal one-line input with an empty field: the confirmed text, or
    // nullopt when the user cancels or closes the dialog.
    virtual std::optional<QString> ask_text(QWidget* parent, const QString& title,
                                            const QString& prompt) = 0;
    // Whether Ctrl+Q closed one of the dialogs: the user wants to quit.
    virtual bool quit_asked() const { return false; }
    // `detail` stands under the text in smaller type, and a screen reader
    // hears its spoken form; none when empty.
    virtual void show_error(QWidget* parent, const QString& title, const QString& text,
                            const Message& detail) = 0;
    // True only when the user answers yes. `detail` as above.
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text,
                            const Message& detail) = 0;
    virtual void show_info(QWidget* parent, const QString& title, const QString& text) = 0;
    // A modal list of entries under `text`, each shown and spoken, one to be
    // opened in the form: the row chosen, or nullopt when the user closes the
    // list.
    virtual std::optional<int> choose_entry(QWidget* parent, const QString& title,
                                            const QString& text,
                                            const std::vector<Message>& entries) = 0;
    // The list of `copies` of the database at `database` to restore one
    // from: the index of the chosen copy, or nullopt when the user cancels.
    virtual std::optional<std::size_t> choose_copy(QWidget* parent, const std::string& database,
                                                   const std::vector<backup::CopyFile>& copies) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Today's local calendar date.
    virtual QDate today() const = 0;
};

// Qt's modal dialogs (QInputDialog, QMessageBox).
class QtDialogs : public Dialogs {
public:
    std::optional<QString> ask_text(QWidget* parent, const QString& title,
                                    const QString& prompt) override;
    bool quit_asked() const override { return quit_asked_; }
    void show_error(QWidget* parent, const QString& title, const QString& text,
                    const Message& detail) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text,
                    const Message& detail) override;
    void show_info(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<int> choose_entry(QWidget* parent, const QString& title, const QString& text,
                                    const std::vector<Message>& entries) override;
    std::optional<std::size_t> choose_copy(QWidget* parent, const std::string& database,
                                           const std::vector<backup::CopyFile>& copies) override;

private:
    bool quit_asked_ = false;
};

class SystemClock : public Clock {
public:
    QDate today() const override;
};

// The desktop's file manager.
class FileManager {
public:
    virtual ~FileManager() = default;
    // Shows the folder at `absolute_path`, without waiting; false when no
    // file manager could be started.
    virtual bool open_folder(const QString& absolute_path) = 0;
};

// The desktop's default program for folders (QDesktopServices, that is xdg-open).
class DesktopFileManager : public FileManager {
public:
    bool open_folder(const QString& absolute_path) override;
};

struct Environment {
    std::unique_ptr<Dialogs> dialogs;
    std::unique_ptr<Clock> clock;
    store::Store store;
    QString logo_file;
    QString statements{}; // the statements' folder (~/Einsatzbelege), empty when there is none
    std::unique_ptr<statement::ViewerLauncher> viewer{};
    std::unique_ptr<FileManager> file_manager{}; // none: no folder can be shown
    // This database's folder of copies; empty when there is none.
    std::filesystem::path copies{};

    // The statement export on this store, statements' folder, logo and viewer.
    // Throws std::logic_error when there is no viewer.
    statement::ExportSeams export_seams() const;

    // Qt's dialogs, the system clock, DB_NAME in the working directory, the
    // logo in the resource folder, `statements`, okular or the desktop's PDF
    // program, the desktop's file manager, and `copies`.
    static Environment standard(QString statements, std::filesystem::path copies);
};

} // namespace app
