// A modal list of entries to pick one from: what an export names to the user
// (entries it left out or holds only as stored), each to be opened in the
// form. The list has the keyboard focus with its first entry current, and a
// screen reader reads that entry when the list opens; Return
// or "Bearbeiten" (Alt+B) takes the current entry, Escape or "Schließen"
// closes the list. The text above the list is its label and the dialog's
// description, so that a screen reader reads it with the dialog's title.
#pragma once

#include "app/message.h"

#include <QDialog>
#include <optional>
#include <vector>

class QListWidget;

namespace app {

class EntryChoice : public QDialog {
    Q_OBJECT
public:
    EntryChoice(QWidget* parent, const QString& title, const QString& text,
                const std::vector<Message>& entries);

    // The row taken, or nothing when the list was closed.
    std::optional<int> chosen() const { return chosen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListWidget* list_;
    std::optional<int> chosen_;
};

} // namespace app
