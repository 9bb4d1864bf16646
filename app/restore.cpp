#include "app/restore.h"

#include "app/accessible.h"
#include "app/app.h"
#include "app/entry_text.h"
#include "app/entry_view.h"
#include "app/history.h"
#include "app/message.h"
#include "app/status_line.h"
#include "backup/restore.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {
namespace {

QString german_number(std::int64_t count) {
    return QLocale(QLocale::German).toString(static_cast<qlonglong>(count));
}

QString day_text(std::chrono::year_month_day day) {
    return QDate(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
                 static_cast<int>(static_cast<unsigned>(day.day())))
        .toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

QString copy_label(const backup::CopyFile& copy) {
    if (copy.before_restore == 0)
        return QStringLiteral("Sicherung vom %1").arg(day_text(copy.day));
    QString label = QStringLiteral("Stand vor Wiederherstellung am %1").arg(day_text(copy.day));
    if (copy.before_restore > 1)
        label += QStringLiteral(" (%1)").arg(copy.before_restore);
    return label;
}

QString comparison_text(const store::Comparison& comparison) {
    QStringList parts{entries_text(comparison.entries),
                      QStringLiteral("%1 Stunden").arg(QString::fromStdString(comparison.hours.text()))};
    if (comparison.more > 0)
        parts << QStringLiteral("%1 mehr").arg(entries_text(comparison.more));
    if (comparison.fewer > 0)
        parts << QStringLiteral("%1 weniger").arg(german_number(comparison.fewer));
    if (comparison.changed > 0)
        parts << QStringLiteral("%1 geändert").arg(german_number(comparison.changed));
    if (parts.size() == 2)
        parts << QStringLiteral("wie jetzt");
    return parts.join(QStringLiteral(", "));
}

RestoreDialog::RestoreDialog(const std::string& database, std::vector<backup::CopyFile> copies,
                             QWidget* parent)
    : QDialog(parent), copies_(std::move(copies)) {
    setWindowTitle(QStringLiteral("Sicherung wiederherstellen"));
    auto* column = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Welcher Stand soll zurückkommen? Der jetzige Stand "
                                            "wird vorher gesichert und steht dann hier oben."),
                             this);
    intro->setWordWrap(true);
    column->addWidget(intro);
    list_ = new QListWidget(this);
    list_->setAccessibleName(QStringLiteral("Sicherungen"));
    list_->setAccessibleDescription(intro->text());
    intro->setBuddy(list_);
    for (const backup::CopyFile& copy : copies_)
        list_->addItem(copy_label(copy) + QStringLiteral(": wird gelesen …"));
    // The list makes its first line current as it takes the focus.
    connect(list_, &QListWidget::currentItemChanged, list_, [](QListWidgetItem* item) {
        if (item)
            item->setSelected(true);
    });
    list_->installEventFilter(this);
    list_->setMinimumWidth(list_->fontMetrics().horizontalAdvance(QString(70, QLatin1Char('n'))));
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    column->addWidget(list_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* restore =
        buttons->addButton(QStringLiteral("&Wiederherstellen"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    restore->setDefault(true);
    restore->setEnabled(!copies_.empty());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    reader_ = std::jthread([this, database, copies = copies_](std::stop_token stop) {
        for (std::size_t row = 0; row < copies.size() && !stop.stop_requested(); ++row) {
            std::optional<store::Comparison> comparison;
            QString failure;
            try {
                comparison = store::compare_entries(copies[row].path.string(), database,
                                                    store::default_busy_timeout, stop);
                if (!comparison)
                    return;
            } catch (const std::exception& error) {
                failure = failure_reason(error).shown();
            }
            QMetaObject::invokeMethod(
                this, [this, row, comparison, failure] { show_comparison(row, comparison, failure); },
                Qt::QueuedConnection);
        }
    });
}

RestoreDialog::~RestoreDialog() {
    reader_ = std::jthread(); // stopped and joined before the list goes
}

bool RestoreDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::FocusIn)
        report_current_item(list_);
    return QDialog::eventFilter(watched, event);
}

std::optional<std::size_t> RestoreDialog::chosen() const {
    const int row = list_->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= copies_.size())
        return std::nullopt;
    return static_cast<std::size_t>(row);
}

void RestoreDialog::show_comparison(std::size_t row,
                                    const std::optional<store::Comparison>& comparison,
                                    const QString& failure) {
    const QString label = copy_label(copies_[row]);
    list_->item(static_cast<int>(row))
        ->setText(comparison ? label + QStringLiteral(": ") + comparison_text(*comparison)
                             : label + QStringLiteral(": nicht lesbar (%1)").arg(failure));
}

void App::restore_copy() {
    Message failure;
    try {
        const std::vector<backup::CopyFile> copies =
            env_.copies.empty() ? std::vector<backup::CopyFile>{} : backup::copies_in(env_.copies);
        if (copies.empty())
            return tell(Message(QStringLiteral("Keine Sicherungen dieser Daten vorhanden")));
        const std::optional<std::size_t> chosen =
            env_.dialogs->choose_copy(this, env_.store.path(), copies);
        if (!chosen)
            return tell(Message(QStringLiteral("Nichts wiederhergestellt")));
        const backup::CopyFile& copy = copies.at(*chosen);
        const QDate today = env_.clock->today();
        const backup::Restored restored = backup::restore(
            window_lock_, env_.store.path(), env_.copies, copy.path,
            std::chrono::year{today.year()} / static_cast<unsigned>(today.month()) /
                static_cast<unsigned>(today.day()),
            store::default_busy_timeout);
        // Nothing of this window refers to the entries before: the form
        // leaves edit mode and the undo history starts afresh.
        if (edit_id) {
            set_edit_id(std::nullopt);
            ent_date->setText(date_before_edit_);
            ent_task->clear();
            ent_hours->clear();
        }
        history_.clear();
        // The copy was heard as it was chosen: the ear hears the count alone.
        const Message said = Message(QStringLiteral("Wiederhergestellt: %1, %2"),
                                     QStringLiteral("Sicherung wiederhergestellt, %2"))
                                 .arg(Message::verbatim(copy_label(copy)),
                                      Message::verbatim(entries_text(restored.entries)));
        try {
            refresh_table();
        } catch (const std::exception& error) {
            return tell(Message(QStringLiteral("%1 — die Liste ist nicht lesbar: %2"))
                            .arg(said, failure_reason(error)));
        }
        return tell(said);
    } catch (const std::exception& error) {
        failure = failure_reason(error);
    } catch (...) {
        failure = Message(QStringLiteral("unbekannter Fehler"));
    }
    tell(Message(QStringLiteral("Nicht wiederhergestellt: %1")).arg(failure));
}

} // namespace app
