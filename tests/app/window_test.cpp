#include "app/period.h"
#include "app/row_delegate.h"
#include "tests/app/app_fixture.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>

namespace testing_app {
namespace {

using app::EntryModel;

QComboBox* period_of(app::App& window) {
    return window.findChild<QComboBox*>(QStringLiteral("period"));
}

// ---- start-up and profile ------------------------------------------------

struct FirstStartCase {
    const char* label;
    std::optional<std::string> stored_name, stored_verein;
    std::deque<std::optional<QString>> answers;
    bool asks;
    QString name_after, verein_after; // in the labels and the database
    friend void PrintTo(const FirstStartCase& c, std::ostream* out) { *out << c.label; }
};

class FirstStart : public AppTest, public ::testing::WithParamInterface<FirstStartCase> {};

TEST_P(FirstStart, AsksOnlyWithoutNameAndStoresOnlyBothAnswers) {
    const FirstStartCase& c = GetParam();
    if (c.stored_name)
        store_profile(*c.stored_name, c.stored_verein.value_or(""));
    next_answers = c.answers;
    bool db_ready_when_asked = false;
    bool window_bare_when_asked = false;
    next_on_ask = [&] {
        db_ready_when_asked = QFileInfo::exists(db_file()) && db().list_entries().empty();
        // The question comes before the window has any widget of its own.
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* window = qobject_cast<app::App*>(widget))
                window_bare_when_asked = !window->sidebar && !window->lbl_user &&
                                         window->findChildren<QWidget*>().isEmpty();
    };
    auto& window = open();
    EXPECT_EQ(db_ready_when_asked, c.asks);
    EXPECT_EQ(window_bare_when_asked, c.asks);

    if (c.asks) {
        ASSERT_EQ(dialogs->prompts.size(), 2u);
        EXPECT_EQ(dialogs->prompts[0].title, "Einstellungen");
        EXPECT_EQ(dialogs->prompts[0].text, "Dein Name:");
        EXPECT_EQ(dialogs->prompts[1].title, "Einstellungen");
        EXPECT_EQ(dialogs->prompts[1].text, "Dein Verein:");
    } else {
        EXPECT_TRUE(dialogs->prompts.empty());
    }
    EXPECT_EQ(window.lbl_user->text(), c.name_after);
    EXPECT_EQ(window.lbl_verein->text(), c.verein_after);
    EXPECT_EQ(db().get_setting("name", "<none>"),
              c.name_after.isEmpty() && !c.stored_name ? "<none>" : c.name_after.toStdString());
    EXPECT_TRUE(dialogs->errors.empty());

    // The next start asks again exactly when no name is stored now.
    close();
    open();
    EXPECT_EQ(!dialogs->prompts.empty(), c.name_after.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Profile, FirstStart,
    ::testing::Values(
        FirstStartCase{"both_answers",
                       {},
                       {},
                       {"Erika Muster", "TSV Beispiel"},
                       true,
                       "Erika Muster",
                       "TSV Beispiel"},
        FirstStartCase{"name_cancelled", {}, {}, {std::nullopt, "TSV Beispiel"}, true, "", ""},
        FirstStartCase{"club_empty", {}, {}, {"Erika Muster", ""}, true, "", ""},
        FirstStartCase{"club_cancelled", {}, {}, {"Erika Muster", std::nullopt}, true, "", ""},
        FirstStartCase{"blanks_kept", {}, {}, {" Erika ", "   "}, true, " Erika ", "   "},
        FirstStartCase{"club_without_name",
                       "",
                       "TSV Beispiel",
                       {"Erika", "SV Nord"},
                       true,
                       "Erika",
                       "SV Nord"},
        FirstStartCase{"profile_stored",
                       "Erika Muster",
                       "TSV Beispiel",
                       {},
                       false,
                       "Erika Muster",
                       "TSV Beispiel"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(AppTest, ChangeSettingsNeedsBothAnswersAndLeavesTheRestAlone) {
    store_profile();
    db().insert_entry("2025-03-02", "Platzwart", 2.0);
    auto& window = open();
    window.edit(window.entries().row(0));
    window.ent_hours->setText("3,5");
    period_of(window)->setCurrentText(app::alle_anzeigen);

    struct Case {
        std::optional<QString> name, verein;
        QString name_after, verein_after;
    };
    for (const Case& c : {Case{"Max", "", "Erika Muster", "TSV Beispiel"},
                          Case{std::nullopt, "SV Nord", "Erika Muster", "TSV Beispiel"},
                          Case{"Max Mustermann", "SV Nord", "Max Mustermann", "SV Nord"}}) {
        dialogs->answers = {c.name, c.verein};
        window.change_settings();
        EXPECT_EQ(window.lbl_user->text(), c.name_after);
        EXPECT_EQ(window.lbl_verein->text(), c.verein_after);
        EXPECT_EQ(db().get_setting("name"), c.name_after.toStdString());
        EXPECT_EQ(db().get_setting("verein"), c.verein_after.toStdString());
    }
    EXPECT_TRUE(dialogs->errors.empty());
    EXPECT_EQ(window.edit_id, window.entries().row(0).id);
    EXPECT_EQ(window.ent_hours->text(), "3,5");
    EXPECT_EQ(window.filter_var, app::alle_anzeigen);
    EXPECT_EQ(column(EntryModel::taetigkeit_column), QStringList{"Platzwart"});
}

// Ctrl+Q in a profile dialog closes it and quits: at the first start the
// program ends before its window shows, later the window closes; nothing is
// stored and the second question is not asked.
TEST_F(AppTest, CtrlQInAProfileDialogQuits) {
    next_quit_at = 1;
    auto& first = open();
    EXPECT_TRUE(first.quit_asked());
    EXPECT_EQ(dialogs->prompts.size(), 1u);
    EXPECT_EQ(db().get_setting("name", "<none>"), "<none>");
    close();

    store_profile();
    auto& window = open();
    EXPECT_FALSE(window.quit_asked());
    window.show();
    dialogs->answers = {QString("Max"), QString("SV Nord")};
    dialogs->quit_at = 2; // in the club's dialog
    window.change_settings();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(db().get_setting("name"), "Erika Muster");
}

TEST_F(AppTest, ChangeSettingsKeepsLabelsWhenTheDatabaseFails) {
    store_profile();
    auto& window = open();
    QFile::remove(db_file());
    QDir().mkdir(db_file()); // a folder where the database file was
    dialogs->answers = {"Max", "SV Nord"};
    window.change_settings();
    EXPECT_EQ(window.lbl_user->text(), "Erika Muster");
    EXPECT_TRUE(dialogs->errors.empty());
}

TEST_F(AppTest, StartUpFailsOnAnUnusableDatabase) {
    QDir().mkdir(db_file());
    EXPECT_THROW(open(), store::Error);
}

// ---- layout ----------------------------------------------------------------

TEST_F(AppTest, WindowIsBuiltAsDescribed) {
    store_profile();
    auto& window = open(QDate(2025, 3, 15));
    EXPECT_EQ(window.windowTitle(), "Einsatzbuch");
    EXPECT_EQ(window.size(), app::initial_size(window.screen()->availableGeometry().size()));
    const auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->baseStyle()->name().toLower(), "fusion");
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 60);

    EXPECT_EQ(window.ent_date->text(), "2025-03-15");
    EXPECT_TRUE(window.ent_task->text().isEmpty());
    EXPECT_TRUE(window.ent_hours->text().isEmpty());
    EXPECT_EQ(window.ent_task->placeholderText(), "Tätigkeit");
    EXPECT_EQ(window.ent_hours->accessibleName(), "Stunden");
    EXPECT_EQ(window.btn_save->text(), "Speichern");
    EXPECT_EQ(fill_of(window.btn_save), QColor("#2ecc71"));
    EXPECT_EQ(period_of(window)->currentText(), "Aktueller Monat");
    EXPECT_EQ(window.filter_var, "Aktueller Monat");
    EXPECT_FALSE(window.edit_id);
    EXPECT_EQ(window.lbl_user->font().family(), "Arial");
    EXPECT_TRUE(window.lbl_user->font().bold());
    EXPECT_EQ(window.lbl_total->text(), "Gesamtstunden: 0.00 h");

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int main_width = window.main->width();
    const int width = window.width();
    window.resize(1500, 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.sidebar->width(), app::App::sidebar_width);
    EXPECT_EQ(window.main->width(), main_width + 1500 - width);
    EXPECT_EQ(window.sidebar->height(),
              window.centralWidget()->height() - window.lbl_status->height());
    EXPECT_GT(window.scroll->height(), 800);
}

// The window opens within the screen's available area, frame included;
// 1100 x 800 where it fits.
TEST(InitialSize, FitsTheAvailableArea) {
    struct Case {
        QSize available, size;
    };
    for (const Case& c : {Case{{3840, 2100}, {1100, 800}},
                          Case{{960, 510}, {930, 450}},      // 1920 x 1080 at 200 %, with a panel
                          Case{{1280, 800}, {1100, 740}}}) { // with room for the title bar
        EXPECT_EQ(app::initial_size(c.available), c.size);
    }
}

TEST_F(AppTest, LogoGivesIconAndPictureOnlyWhenReadable) {
    struct Case {
        const char* label;
        QByteArray content; // empty: no file at all
        bool readable;
    };
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    store_profile();
    for (const Case& c :
         {Case{"none", {}, false}, Case{"garbage", "not a png", false}, Case{"png", png, true}}) {
        SCOPED_TRACE(c.label);
        const QString logo = dir_path() + "/logoplix.png";
        QFile::remove(logo);
        if (!c.content.isEmpty()) {
            QFile file(logo);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        auto& window = open(QDate(2025, 3, 15), logo);
        EXPECT_EQ(!window.icon_photo.isNull(), c.readable);
        EXPECT_EQ(!window.windowIcon().isNull(), c.readable);
        auto* picture = window.findChild<QLabel*>(QStringLiteral("logo"));
        EXPECT_EQ(picture != nullptr, c.readable);
        QWidget* first = window.sidebar->layout()->itemAt(0)->layout()->itemAt(0)->widget();
        EXPECT_EQ(first, c.readable ? static_cast<QWidget*>(picture) : window.lbl_user);
        if (picture) {
            EXPECT_EQ(picture->pixmap().size(), QSize(80, 80));
        }
        close();
    }
    EXPECT_TRUE(QApplication::windowIcon().isNull()) << "the icon is this window's only";
}

// ---- period filter -----------------------------------------------------------

TEST(Period, MonthsFollowThePeriodAndToday) {
    using app::Period;
    using core::Monat;
    using core::MonthSpan;
    struct Case {
        Period period;
        QDate today;
        std::optional<MonthSpan> listed;
        MonthSpan exported;
        QString label;
    };
    for (const Case& c : {
             Case{Period::current(), {2025, 3, 15}, Monat{2025, 3}, Monat{2025, 3},
                  "Aktueller Monat"},
             Case{Period::last(), {2025, 3, 15}, Monat{2025, 2}, Monat{2025, 2}, "Letzter Monat"},
             Case{Period::all(), {2025, 3, 15}, std::nullopt, Monat{2025, 2}, "Alle anzeigen"},
             Case{Period::last(), {2025, 3, 1}, Monat{2025, 2}, Monat{2025, 2}, "Letzter Monat"},
             Case{Period::last(), {2025, 1, 10}, Monat{2024, 12}, Monat{2024, 12},
                  "Letzter Monat"},
             Case{Period::all(), {2025, 1, 10}, std::nullopt, Monat{2024, 12}, "Alle anzeigen"},
             Case{Period::current(), {2025, 5, 31}, Monat{2025, 5}, Monat{2025, 5},
                  "Aktueller Monat"},
             Case{Period::of({2024, 11}), {2025, 1, 10}, Monat{2024, 11}, Monat{2024, 11},
                  "November 2024"},
             Case{Period::year(2024), {2025, 1, 10}, MonthSpan::year(2024),
                  MonthSpan::year(2024), "Jahr 2024"},
         }) {
        SCOPED_TRACE((c.label + " " + c.today.toString(Qt::ISODate)).toStdString());
        EXPECT_EQ(app::list_filter(c.period, c.today), c.listed);
        EXPECT_EQ(app::export_span(c.period, c.today), c.exported);
        EXPECT_EQ(c.period.label(), c.label);
        // The drop-down carries the value itself.
        EXPECT_EQ(QVariant::fromValue(c.period).value<Period>(), c.period);
    }
    EXPECT_NE(Period::year(2024), Period::of({2024, 1}));
}

TEST_F(AppTest, PeriodFilterChoosesTheListedEntries) {
    store_profile();
    for (const char* datum : {"2024-12-31", "2025-01-01", "2025-01-31", "", "15.01.2025"})
        db().insert_entry(datum, "x", 1.0);
    auto& window = open(QDate(2025, 1, 10));
    window.edit(window.entries().row(0));

    struct Case {
        QString label;
        QStringList dates;
    };
    for (const Case& c :
         {Case{"Letzter Monat", {"2024-12-31"}},
          Case{"Alle anzeigen", {"2025-01-31", "2025-01-01", "2024-12-31", "15.01.2025", ""}},
          Case{"Aktueller Monat", {"2025-01-31", "2025-01-01"}}}) {
        period_of(window)->setCurrentText(c.label);
        EXPECT_EQ(window.filter_var, c.label);
        EXPECT_EQ(column(EntryModel::datum_column), c.dates) << c.label.toStdString();
    }
    EXPECT_TRUE(window.edit_id.has_value()) << "the filter leaves the form alone";
    EXPECT_EQ(window.btn_save->text(), "Update");
}

// Entries whose date no statement prints are marked where they are listed,
// have an item of their own while there are any, and a month's line says
// how many of them it leaves out.
TEST_F(AppTest, EntriesWithoutAValidDateAreMarkedAndHaveTheirOwnItem) {
    store_profile();
    db().insert_entry("2025-03-05", "Training", 1.0);
    db().insert_entry("2025-03-07 10:00", "Mit Uhrzeit", 2.0); // in March
    db().insert_entry("15.03.2025", "Deutsch geschrieben", 3.0); // in no month
    db().insert_entry("2024", "Eine Zahl", 4.0);                 // a number: in no month
    auto& window = open(QDate(2025, 3, 15));
    QComboBox* box = period_of(window);
    EXPECT_EQ(box->itemText(box->count() - 1), "Einträge ohne gültiges Datum");

    // The month: the mark is seen (the sign, the colour) and heard.
    const EntryModel& model = window.entries();
    ASSERT_EQ(column(EntryModel::datum_column), (QStringList{"2025-03-07 10:00", "2025-03-05"}));
    EXPECT_TRUE(model.data(model.index(0, 0), EntryModel::marked_role).toBool());
    EXPECT_FALSE(model.data(model.index(1, 0), EntryModel::marked_role).toBool());
    EXPECT_EQ(model.data(model.index(0, 0), Qt::AccessibleTextRole).toString(),
              "2025-03-07 10:00, kein gültiges Datum");
    // Heard as a voice reads the day.
    EXPECT_EQ(model.data(model.index(1, 0), Qt::AccessibleTextRole).toString(), "5. März");
    box->setCurrentText("Alle anzeigen");
    EXPECT_EQ(window.lbl_status->text(), "Alle Einträge · Gesamtstunden: 10.00 h");
    box->setCurrentText("Aktueller Monat");
    EXPECT_EQ(window.lbl_status->text(),
              "März 2025 · Gesamtstunden: 3.00 h · 2 Einträge ohne gültiges Datum nicht enthalten");

    // The item lists them all, newest first as every list.
    box->setCurrentText("Einträge ohne gültiges Datum");
    EXPECT_EQ(column(EntryModel::datum_column),
              (QStringList{"2025-03-07 10:00", "15.03.2025", "2024"}));
    EXPECT_EQ(window.lbl_status->text(),
              "Einträge ohne gültiges Datum · Gesamtstunden: 9.00 h");

    // A mended entry leaves the list; once the last is mended, the item goes
    // and the list shows every entry.
    for (const char* day : {"2025-03-07", "2025-03-15", "2024-01-01"}) {
        window.edit(window.entries().row(0));
        window.ent_date->setText(day);
        window.save();
    }
    EXPECT_EQ(window.filter_var, "Alle anzeigen");
    EXPECT_EQ(box->findText("Einträge ohne gültiges Datum"), -1);
    EXPECT_EQ(window.entries().rowCount(), 4);
    EXPECT_EQ(window.entries().marked_rows(), 0u);
}

// ---- rows and total ------------------------------------------------------------

TEST_F(AppTest, HoursAndTotalShowTwoDecimals) {
    store_profile();
    struct Case {
        std::vector<double> hours; // listed in this order
        QStringList shown;
        QString total;
    };
    for (const Case& c : {
             Case{{1.5, 2.675, 0.125, 0.375}, {"1.50", "2.67", "0.12", "0.38"}, "4.67"},
             Case{{0.1, 0.2}, {"0.10", "0.20"}, "0.30"},
             // Summed in this order, doubles give 0.67; the exact sum is 0.675000...017.
             Case{{0.375, 0.2, 0.1}, {"0.38", "0.20", "0.10"}, "0.68"},
             Case{{0.0, -1.5, 4.0}, {"0.00", "-1.50", "4.00"}, "2.50"},
             Case{{-0.1, -0.2, 0.3}, {"-0.10", "-0.20", "0.30"}, "0.00"}, // sum -5.6e-17
             Case{{}, {}, "0.00"},
         }) {
        QFile::remove(db_file());
        store_profile();
        int day = 28;
        for (double h : c.hours) // newest first, so the list keeps this order
            db().insert_entry(QString("2025-03-%1").arg(day--).toStdString(), "x", h);
        auto& window = open();
        EXPECT_EQ(column(EntryModel::stunden_column), c.shown);
        EXPECT_EQ(window.lbl_total->text(), "Gesamtstunden: " + c.total + " h");
        close();
    }
}

TEST_F(AppTest, RowsAlternateFromGreyAndRestartAfterDeletion) {
    store_profile();
    for (const char* datum : {"2025-03-01", "2025-03-02", "2025-03-03"})
        db().insert_entry(datum, "x", 1.0);
    auto& window = open();
    const auto colours = [&] {
        QStringList names;
        for (int row = 0; row < window.entries().rowCount(); ++row)
            names << window.entries()
                         .data(window.entries().index(row, 0), Qt::BackgroundRole)
                         .value<QColor>()
                         .name(QColor::HexArgb);
        return names;
    };
    EXPECT_EQ(colours(), (QStringList{"#ff333333", "#00000000", "#ff333333"}));
    window.delete_(window.entries().row(0).id);
    EXPECT_EQ(column(EntryModel::datum_column), (QStringList{"2025-03-02", "2025-03-01"}));
    EXPECT_EQ(colours(), (QStringList{"#ff333333", "#00000000"}));
}

TEST_F(AppTest, RowButtonsWorkFromInsideTheirOwnRow) {
    store_profile();
    db().insert_entry("2025-03-02", "Training", 1.5);
    db().insert_entry("2025-03-01", "Platzwart", 2.0);
    auto& window = open();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const EntryModel& model = window.entries();
    const auto click = [&](int row, EntryModel::Column col) {
        const QRect cell = window.scroll->visualRect(model.index(row, col));
        EXPECT_EQ(cell.width(), 34);
        QTest::mouseClick(window.scroll->viewport(), Qt::LeftButton, {},
                          app::RowDelegate::button_rect(cell).center());
        QCoreApplication::processEvents();
    };

    click(1, EntryModel::edit_column);
    EXPECT_EQ(window.ent_task->text(), "Platzwart");
    EXPECT_EQ(window.btn_save->text(), "Update");

    click(0, EntryModel::delete_column);
    EXPECT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(column(EntryModel::taetigkeit_column), QStringList{"Platzwart"});
    EXPECT_EQ(window.lbl_total->text(), "Gesamtstunden: 2.00 h");

    click(0, EntryModel::delete_column);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(window.lbl_total->text(), "Gesamtstunden: 0.00 h");
}

TEST_F(AppTest, ColumnsNameThemselvesAndTheirButtons) {
    store_profile();
    db().insert_entry("2025-03-02", "Training", 1.5);
    const EntryModel& model = open().entries();
    // A null text: the model has no value for that role.
    const auto expect_text = [](const QVariant& value, const QString& text) {
        EXPECT_EQ(value.isValid(), !text.isNull());
        EXPECT_EQ(value.toString(), text);
    };
    struct Case {
        int column;
        QString header, shown, tool_tip, accessible;
        QString glyph{}; // painted on a button, no text of the cell
    };
    for (const Case& c : {
             // For the ear: the day as the voice reads it, the hours with their
             // unit, a button only while the focus is in its column.
             Case{EntryModel::datum_column, "Datum", "2025-03-02", {}, "2. März"},
             Case{EntryModel::taetigkeit_column, "Tätigkeit", "Training", "Training", "Training"},
             Case{EntryModel::stunden_column, "Stunden", "1.50", {}, "1,5 Stunden"},
             Case{EntryModel::edit_column, {}, {}, "Eintrag bearbeiten", "", "\u270E"},
             Case{EntryModel::delete_column, {}, {}, "Eintrag löschen", "", "\U0001F5D1"},
             Case{EntryModel::column_count, {}, {}, {}, {}},
         }) {
        SCOPED_TRACE(c.column);
        expect_text(model.data(model.index(0, c.column)), c.shown);
        expect_text(model.data(model.index(0, c.column), EntryModel::glyph_role), c.glyph);
        expect_text(model.headerData(c.column, Qt::Horizontal), c.header);
        expect_text(model.headerData(c.column, Qt::Vertical), {});
        expect_text(model.data(model.index(0, c.column), Qt::ToolTipRole), c.tool_tip);
        expect_text(model.data(model.index(0, c.column), Qt::AccessibleTextRole), c.accessible);
    }
}

// The date column shows a date with its time whole; the activity takes the
// rest, so the buttons sit at the right edge at any width.
TEST_F(AppTest, ColumnWidthsGiveTheActivityTheRoom) {
    store_profile();
    db().insert_entry("2025-03-02 10:00:00", std::string(300, 'W'), 1.5);
    auto& window = open();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int margins = 2 * app::RowDelegate::text_margin;
    const QFontMetrics metrics = window.scroll->fontMetrics();
    EXPECT_GE(window.scroll->columnWidth(EntryModel::datum_column),
              metrics.horizontalAdvance("2025-03-02 10:00:00") + margins);
    EXPECT_EQ(window.scroll->columnWidth(EntryModel::stunden_column), 60 + margins);
    for (int width : {900, 1500}) {
        window.resize(width, 800);
        QCoreApplication::processEvents();
        const QRect last =
            window.scroll->visualRect(window.entries().index(0, EntryModel::delete_column));
        EXPECT_EQ(last.right(), window.scroll->viewport()->width() - 1) << width;
    }
    const int wide = window.scroll->columnWidth(EntryModel::taetigkeit_column);
    window.resize(900, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.scroll->columnWidth(EntryModel::taetigkeit_column), wide - 600);
}

} // namespace
} // namespace testing_app
