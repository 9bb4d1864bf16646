#include "app/entry_choice.h"

#include "app/accessible.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

EntryChoice::EntryChoice(QWidget* parent, const QString& title, const QString& text,
                         const std::vector<Message>& entries)
    : QDialog(parent), list_(new QListWidget(this)) {
    setWindowTitle(title);
    setAccessibleDescription(text);
    auto* column = new QVBoxLayout(this);

    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(list_);
    column->addWidget(label);

    list_->setObjectName(QStringLiteral("entries"));
    list_->setAccessibleName(QStringLiteral("Einträge"));
    for (const Message& entry : entries) {
        auto* item = new QListWidgetItem(entry.shown(), list_);
        item->setData(Qt::AccessibleTextRole, entry.spoken()); // heard without "·" and "h"
    }
    list_->setCurrentRow(0);
    // Wide enough for an entry's line of about 80 characters.
    list_->setMinimumWidth(list_->fontMetrics().horizontalAdvance(QString(80, QLatin1Char('n'))));
    column->addWidget(list_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* open = buttons->addButton(QStringLiteral("&Bearbeiten"), QDialogButtonBox::AcceptRole);
    open->setDefault(true);
    buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    column->addWidget(buttons);

    const auto take = [this] {
        if (list_->currentRow() < 0)
            return;
        chosen_ = list_->currentRow();
        accept();
    };
    connect(buttons, &QDialogButtonBox::accepted, this, take);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemActivated, this, take);
    list_->installEventFilter(this);
    list_->setFocus(Qt::OtherFocusReason);
}

bool EntryChoice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::FocusIn)
        report_current_item(list_);
    return QDialog::eventFilter(watched, event);
}

} // namespace app
