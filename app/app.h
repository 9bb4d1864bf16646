// The main window: the sidebar with the profile, the entry form, the period
// filter and the export, and on the right the entry list with its total.
// Every public operation but refresh_table is the handler of a user action
// and never lets an exception out.
#pragma once

#include "app/entry_model.h"
#include "app/environment.h"
#include "app/history.h"
#include "app/message.h"
#include "app/period.h"
#include "backup/restore.h"

#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QFrame;
class QMenu;
class QVBoxLayout;
class QLabel;
class QLineEdit;

namespace app {

class Announcer;
class EntryView;
class FlatButton;
class RowDelegate;
class StatusLine;

// The window's size at the start: 1100 x 800, or less on a screen whose
// available area (less room for the window's frame) is smaller.
inline constexpr int frame_allowance = 30;
QSize initial_size(QSize available);

class App : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int sidebar_width = 280;

    // Builds the whole window and fills the list. A database failure on the
    // way throws store::Error: the program cannot start.
    explicit App(Environment environment);
    ~App() override;

    // Asks for name and club; stores them only when both are non-empty.
    // Ctrl+Q in either dialog closes it and the window.
    void change_settings();
    // Whether Ctrl+Q was pressed in the profile dialog at the first start:
    // the program ends without running.
    bool quit_asked() const { return quit_asked_; }
    // Rebuilds the list for the period filter and sets the total. Throws on a
    // database failure: the old rows are gone and the total is unchanged.
    void refresh_table();
    // Adds the entry in the form, or changes the one loaded into it.
    void save();
    // Loads an entry into the form for changing, as the file holds it now
    // (the row as listed may be older: another program may have changed it).
    void edit(const core::Arbeitseinsatz& row);
    // Asks, then deletes the entry with id `idx`.
    void delete_(std::int64_t idx);
    // Writes the statement of the chosen month or year (of this or last
    // month for the fixed labels) and opens it in the viewer.
    void export_pdf();
    // Writes the year's statement of the period's year (this year under
    // "Alle anzeigen") and opens it in the viewer.
    void export_year();
    // Writes the listed period's entries as a CSV file; opens nothing.
    void export_csv();
    // Lets the user choose one of the database's copies and brings its
    // entries back, after keeping the state before as a copy of its own;
    // refused while another window has the database open.
    void restore_copy();
    // Shows the statements' folder in the desktop's file manager, made first
    // when it is missing.
    void open_statements_folder();
    // Drops a month's calendar down under the date field to pick the day.
    void open_calendar();
    // Leaves edit mode without saving: the form adds a new entry again,
    // activity and hours are emptied, the date stays. Nothing in new-entry mode.
    void cancel_edit();
    // F5: in edit mode loads the entry into the form again as the file holds
    // it now (what was typed is dropped); otherwise reads the list again.
    void reload();
    // Takes back the last save, update or delete of this window, or makes
    // the last one taken back again. Leaves edit mode first.
    void undo();
    void redo();

    EntryModel& entries() const { return *model_; }
    const History& history() const { return history_; }
    // The period the drop-down shows, as the value its item carries.
    Period period() const;

    QFrame* sidebar = nullptr;
    QLabel* lbl_user = nullptr;
    QLabel* lbl_verein = nullptr;
    QLineEdit* ent_date = nullptr;
    QLineEdit* ent_task = nullptr;
    QLineEdit* ent_hours = nullptr;
    FlatButton* btn_save = nullptr;
    QString filter_var;
    QFrame* main = nullptr;
    EntryView* scroll = nullptr;
    QLabel* lbl_total = nullptr;
    // The answer to every action, at the window's bottom edge.
    StatusLine* lbl_status = nullptr;
    std::optional<std::int64_t> edit_id;
    QPixmap icon_photo;

private:
    enum class ProfileAnswer {
        stored,    // both answers given and stored
        cancelled, // a dialog was cancelled or closed
        empty,     // an answer was empty
        quit,      // Ctrl+Q in a dialog
    };
    ProfileAnswer ask_profile();
    void set_window_icon(QImage logo);
    void build_layout(const QPixmap& logo);
    void build_sidebar(const QPixmap& logo);
    // The sidebar's parts, top down: logo, name and club; the entry form
    // with the date's warning; the period filter.
    void build_profile_lines(QVBoxLayout* column, const QPixmap& logo);
    void build_form(QVBoxLayout* column);
    void build_period_filter(QVBoxLayout* column);
    void build_main();
    // Names the sidebar for assistive technology after the profile it shows.
    void name_sidebar();
    void bind_keys();
    // "Datei" with the export, the profile and "Beenden"; "Bearbeiten" with
    // undo and redo.
    void build_menus();
    // A drop-down item for `period`, with its label as text, at the end.
    void add_period(const Period& period);
    // The items after the fixed three: one per earlier month with entries,
    // then one per year with entries, newest first, then "Einträge ohne
    // gültiges Datum" while there are any, read from the store; keeps the
    // chosen one where it can.
    void update_month_items();
    // The same after `change`, asking only for the months of its dates
    // before and after; everything is read again once a month has begun
    // since the last reading.
    void update_month_items(const core::StoredChange& change);
    // update_month_items() when the file was changed from elsewhere since
    // the last reading, or a month has begun since; else nothing.
    void update_month_items_if_changed();
    void show_month_items(std::vector<core::Monat> months);
    // "Alle anzeigen", "Aktueller Monat", "Letzter Monat".
    static constexpr int fixed_period_count = 3;
    // The undo (back) or redo action of the menu, disabled when there is no
    // step and named by the step it would take.
    QAction* history_action(bool back);
    // Names both by the step they would take ("Rückgängig: neuer Eintrag
    // …"), or by leaving edit mode; enabled when either is there.
    void name_history_actions();
    void go_in_history(bool back);
    // Makes the entry with `id` the list's current row, when it is listed.
    void show_entry(std::optional<std::int64_t> id);
    // Puts the entry as the file holds it into the form, in edit mode, and
    // says so with `what` ("Bearbeiten").
    void load_into_form(const core::StoredEntry& entry, const QString& what);
    // Reads the list again when the file was changed from elsewhere since
    // it was read.
    void follow_outside_changes();
    // After the list was read again: the months are read again too, and
    // the status line says why the list changed.
    void list_reread();
    // " — nicht in der Liste „Aktueller Monat“" when a change to entry `id`,
    // listed before as `before` says, left it out of the list; else empty.
    Message where_in_list(const EntryModel::Before& before, std::int64_t id) const;
    // Brings the list up to date after a committed change to one entry: row
    // by row while it shows the period of today, else read afresh; and the
    // drop-down's months by the dates `change` touched. Throws as
    // refresh_table does.
    void entry_changed(const EntryModel::Before& before, const core::StoredChange& change);
    // What the status line says after an export: `empty` when there was
    // nothing to write, `unprintable` when no entry could be printed,
    // `written` (%1: the file; %2: which viewer opened it, for an export that
    // opens it; %3: what was written) or `failed` (%1: why; %2: what was not
    // written).
    struct ExportTexts {
        Message empty;
        Message unprintable;
        Message written;
        Message failed;
        bool opens = true; // whether the viewer is started on the file
        QString box_title = QStringLiteral("PDF Export");
    };
    // Runs one export on the environment's seams and answers in the status
    // line; no entries also show "Keine Daten gefunden." in a box. The
    // entries the export names are listed for the user to open one in the
    // form.
    void
    run_export(const ExportTexts& texts,
               const std::function<statement::ExportResult(const statement::ExportSeams&)>& work,
               const Message& subject);
    // The year's statement of `jahr`, opened in the viewer.
    void write_year_statement(int jahr);
    // Names on the export button what it will write for the chosen period.
    void describe_export(QDate today);
    // Lists the entries `result` names and loads the one the user picks into
    // the form. The list's text begins with `outcome`, what the export did:
    // the status line shows it too, but is not heard while the list opens.
    void offer_named(const statement::ExportResult& result, const QString& outcome,
                     const QString& summary);
    // Puts `message` in the status line, once the window has one; a screen
    // reader hears its spoken form.
    void tell(const Message& message);
    // The list's total as a message: "Gesamtstunden: 7.25 h".
    Message total() const;
    // The drop-down's handler: takes its label and refills the list.
    void period_changed();
    // Says what the list now shows after a change of the period.
    void tell_period();
    // True unless `stunden` are more than a day's and the user, asked,
    // does not confirm them.
    bool hours_confirmed(double stunden);
    // Sets the entry the form changes (none: the form adds a new one) and
    // gives the save button the matching text and colour.
    void set_edit_id(std::optional<std::int64_t> id);
    // Undo and redo keys in an entry field: the field's own typing first;
    // the window's history only from a fresh press in a field with nothing
    // typed to take back, never from a held key or from the presses that
    // took the field's typing back. Lets a field select its text only after
    // its focus is reported; opens a field's own menu named after the field.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Follows changes from elsewhere when the window becomes active.
    void changeEvent(QEvent* event) override;
    // F10 opens the menu bar's first menu; Shift+F10 opens the focused
    // control's context menu, as the Menu key does.
    void open_menu_bar();
    void open_context_menu();

    Environment env_;
    backup::WindowLock window_lock_{env_.store.path()}; // for as long as the window is open
    History history_{env_.store};
    // The entry loaded into the form, exactly as the file held it then: the
    // update writes only while it still holds this.
    core::StoredEntry loaded_;
    // An undo or redo key in a field took its typing back, and no other key
    // or focus change came since: the keys stay the field's.
    bool field_took_typing_ = false;
    QString date_before_edit_; // the date field's text before the first entry was loaded
    // The months with entries as last shown in the drop-down, and the month
    // in which they were last read whole.
    std::vector<core::Monat> months_;
    std::optional<core::Monat> months_read_in_;
    // The file's data_version on the window's connection when they were read
    // whole: another program's change since makes the next refresh read them
    // again.
    std::int64_t months_version_ = 0;
    bool invalid_dates_ = false; // whether entries without a valid date exist, as last read
    QString listed_period_; // "März 2025" or "Alle Einträge", as the list was last filled
    // More ways out of the program's data go into this menu before quit_action_.
    QMenu* file_menu_ = nullptr;
    QComboBox* period_box_ = nullptr; // filter_var holds its text
    FlatButton* export_button_ = nullptr; // "PDF Export (Okular)"
    QAction* quit_action_ = nullptr;
    QAction* undo_action_ = nullptr;
    QAction* redo_action_ = nullptr;
    EntryModel* model_ = nullptr;
    RowDelegate* delegate_ = nullptr;
    Announcer* announcer_ = nullptr;
    bool quit_asked_ = false;
};

} // namespace app
