// "Sicherung wiederherstellen…": the dialog that lists a database's copies,
// and the texts it shows for them.
#pragma once

#include "backup/copies.h"
#include "store/copy.h"

#include <QDialog>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QListWidget;

namespace app {

// "Sicherung vom 14.03.2025", or "Stand vor Wiederherstellung am 14.03.2025"
// (with " (2)" from the second of a day) for the state a restore replaced.
QString copy_label(const backup::CopyFile& copy);

// What a copy holds and how it differs from the entries now: "1.234
// Einträge, 2345.50 Stunden, 3 Einträge mehr, 1 geändert", or "..., wie
// jetzt".
QString comparison_text(const store::Comparison& comparison);

// The copies, newest first, one line each: its label at once, what it holds
// as soon as a thread of the dialog has read it (newest first, stopped when
// the dialog goes). Return or "Wiederherstellen" chooses the current line,
// Escape cancels.
class RestoreDialog : public QDialog {
    Q_OBJECT
public:
    RestoreDialog(const std::string& database, std::vector<backup::CopyFile> copies,
                  QWidget* parent = nullptr);
    ~RestoreDialog() override;

    // The index of the current line; nothing without one.
    std::optional<std::size_t> chosen() const;
    QListWidget* list() const { return list_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_comparison(std::size_t row, const std::optional<store::Comparison>& comparison,
                         const QString& failure);

    std::vector<backup::CopyFile> copies_;
    QListWidget* list_ = nullptr;
    std::jthread reader_;
};

} // namespace app
