#include "environment.h"

#include "resource_path.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace app {

std::optional<QString> QtDialogs::ask_text(QWidget* parent, const QString& title,
                                           const QString& prompt) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

void QtDialogs::show_error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

bool QtDialogs::ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::show_info(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

QDate SystemClock::today() const {
    return QDate::currentDate();
}

Environment Environment::standard() {
    return Environment{std::make_unique<QtDialogs>(), std::make_unique<SystemClock>(),
                       store::Store{}, statement::logo_path()};
}

} // namespace app
