#include "app/environment.h"

#include "app/entry_choice.h"
#include "app/restore.h"
#include "statement/resource_path.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QInputDialog>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QShortcut>
#include <QUrl>
#include <stdexcept>

namespace app {

// The dialogs are built here rather than through Qt's static helpers, so
// that every button carries a German text without a translation package.

std::optional<QString> QtDialogs::ask_text(QWidget* parent, const QString& title,
                                           const QString& prompt) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(QString());
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Abbrechen"));
    // Room for a name or club of 40 characters without scrolling. The field
    // exists once the dialog has a text value.
    if (auto* field = dialog.findChild<QLineEdit*>())
        field->setMinimumWidth(
            field->fontMetrics().horizontalAdvance(QString(40, QLatin1Char('N'))) + 16);
    // The program's quit key works here too: it closes the dialog, and the
    // caller the program.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &dialog);
    QObject::connect(quit, &QShortcut::activated, &dialog, [this, &dialog] {
        quit_asked_ = true;
        dialog.reject();
    });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

namespace {

int show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             bool yes_no, const Message& detail = {}) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.setInformativeText(detail.shown());
    // A screen reader reads the detail by its name, the spoken form.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setAccessibleName(detail.spoken());
    if (yes_no) {
        // J and N answer from the keyboard, as in Qt's own question boxes.
        box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
        box.setDefaultButton(box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole));
    } else {
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    }
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    return clicked ? box.buttonRole(const_cast<QAbstractButton*>(clicked)) : -1;
}

} // namespace

void QtDialogs::show_error(QWidget* parent, const QString& title, const QString& text,
                           const Message& detail) {
    show_box(parent, QMessageBox::Critical, title, text, false, detail);
}

bool QtDialogs::ask_yes_no(QWidget* parent, const QString& title, const QString& text,
                           const Message& detail) {
    return show_box(parent, QMessageBox::Question, title, text, true, detail) ==
           QMessageBox::YesRole;
}

void QtDialogs::show_info(QWidget* parent, const QString& title, const QString& text) {
    show_box(parent, QMessageBox::Information, title, text, false);
}

std::optional<int> QtDialogs::choose_entry(QWidget* parent, const QString& title,
                                           const QString& text,
                                           const std::vector<Message>& entries) {
    EntryChoice dialog(parent, title, text, entries);
    dialog.exec();
    return dialog.chosen();
}

std::optional<std::size_t> QtDialogs::choose_copy(QWidget* parent, const std::string& database,
                                                  const std::vector<backup::CopyFile>& copies) {
    RestoreDialog dialog(database, copies, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen();
}

QDate SystemClock::today() const {
    return QDate::currentDate();
}

bool DesktopFileManager::open_folder(const QString& absolute_path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absolute_path));
}

statement::ExportSeams Environment::export_seams() const {
    if (!viewer)
        throw std::logic_error("Keine Anzeige für die Abrechnung eingerichtet");
    return {store, statements, logo_file, *viewer};
}

Environment Environment::standard(QString statements, std::filesystem::path copies) {
    return Environment{std::make_unique<QtDialogs>(),
                       std::make_unique<SystemClock>(),
                       store::Store{},
                       statement::logo_path(),
                       std::move(statements),
                       std::make_unique<statement::SystemViewer>(),
                       std::make_unique<DesktopFileManager>(),
                       std::move(copies)};
}

} // namespace app
