#include "app_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

namespace testing_app {
namespace {

// HOME points into the working directory and a stand-in `okular`, first on
// PATH, appends its arguments to ~/okular_calls.
class ExportTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        saved_home_ = qgetenv("HOME");
        saved_path_ = qgetenv("PATH");
        home_ = dir_path() + "/home";
        const QString bin = dir_path() + "/bin";
        ASSERT_TRUE(QDir().mkpath(home_));
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile viewer(bin + "/okular");
        ASSERT_TRUE(viewer.open(QIODevice::WriteOnly));
        viewer.write(
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\t' \"$a\"; done >> \"$HOME/okular_calls\"\n"
            "echo >> \"$HOME/okular_calls\"\n");
        viewer.close();
        viewer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", home_.toUtf8());
        qputenv("PATH", (bin + ":" + saved_path_).toUtf8());
    }
    void TearDown() override {
        qputenv("HOME", saved_home_);
        qputenv("PATH", saved_path_);
        AppTest::TearDown();
    }

    // The viewer's calls, one line each with its arguments, waiting until
    // `expected` calls have arrived (the viewer is not waited for).
    QStringList viewer_calls(int expected) const {
        QElapsedTimer timer;
        timer.start();
        QStringList calls;
        do {
            QFile log(home_ + "/okular_calls");
            if (log.open(QIODevice::ReadOnly))
                calls = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
            if (calls.size() >= expected)
                break;
            QTest::qWait(20);
        } while (timer.elapsed() < 5000);
        return calls;
    }

    void choose(app::App& window, const QString& label) {
        window.findChild<QComboBox*>(QStringLiteral("period"))->setCurrentText(label);
    }

    QString home_;

private:
    QByteArray saved_home_, saved_path_;
};

TEST_F(ExportTest, ExportsTheMonthChosenByFilterAndDate) {
    struct Case {
        QDate today;
        QString label;
        QString file; // under ~/Einsatzbelege
    };
    store_profile("Vorname Nachname", "TSV Beispiel");
    for (const char* datum : {"2024-12-05", "2025-01-20", "2025-02-05", "2025-03-05"})
        db().insert_entry(datum, "Training", 1.5);

    int calls = 0;
    for (const Case& c : {
             Case{{2025, 3, 15}, "Aktueller Monat", "2025/Abrechnung_2025_03_Vorname_Nachname.pdf"},
             Case{{2025, 3, 15}, "Letzter Monat", "2025/Abrechnung_2025_02_Vorname_Nachname.pdf"},
             Case{{2025, 3, 15}, "Alle anzeigen", "2025/Abrechnung_2025_02_Vorname_Nachname.pdf"},
             Case{{2025, 1, 10}, "Letzter Monat", "2024/Abrechnung_2024_12_Vorname_Nachname.pdf"},
             Case{{2025, 1, 10}, "Alle anzeigen", "2024/Abrechnung_2024_12_Vorname_Nachname.pdf"},
         }) {
        SCOPED_TRACE((c.label + " " + c.today.toString(Qt::ISODate)).toStdString());
        auto& window = open(c.today);
        choose(window, c.label);
        const QString path = home_ + "/Einsatzbelege/" + c.file;
        QFile::remove(path);

        window.export_pdf();
        EXPECT_TRUE(dialogs->infos.empty());
        EXPECT_TRUE(QFileInfo(path).isFile());
        const QStringList seen = viewer_calls(++calls);
        ASSERT_EQ(seen.size(), calls);
        EXPECT_EQ(seen.back(), path + '\t') << "one argument, the absolute path";
        close();
    }
}

TEST_F(ExportTest, EmptyMonthIsToldAndWritesNothing) {
    store_profile("Vorname Nachname", "TSV Beispiel");
    db().insert_entry("2025-03-05", "Training", 1.5);
    auto& window = open(QDate(2025, 3, 15));
    choose(window, "Letzter Monat");

    window.export_pdf();
    ASSERT_EQ(dialogs->infos.size(), 1u);
    EXPECT_EQ(dialogs->infos[0].text, "Keine Daten gefunden.");
    EXPECT_TRUE(QFileInfo(home_ + "/Einsatzbelege/2025").isDir());
    EXPECT_TRUE(QDir(home_ + "/Einsatzbelege/2025").isEmpty());
    QTest::qWait(200);
    EXPECT_FALSE(QFileInfo::exists(home_ + "/okular_calls"));
}

TEST_F(ExportTest, FailedExportShowsNothingAndLeavesTheWindowUsable) {
    store_profile("Vorname Nachname", "TSV Beispiel");
    db().insert_entry("2025-02-30", "Training", 1.5); // in February for SQLite, no real day
    auto& window = open(QDate(2025, 3, 15));
    choose(window, "Letzter Monat");

    window.export_pdf();
    EXPECT_TRUE(dialogs->infos.empty());
    EXPECT_TRUE(dialogs->errors.empty());
    EXPECT_TRUE(QDir(home_ + "/Einsatzbelege/2025").isEmpty());

    window.ent_date->setText("2025-02-10");
    window.ent_task->setText("Danach");
    window.ent_hours->setText("1");
    window.save();
    EXPECT_TRUE(dialogs->errors.empty());
    EXPECT_EQ(window.entries().rowCount(), 2);
}

} // namespace
} // namespace testing_app
