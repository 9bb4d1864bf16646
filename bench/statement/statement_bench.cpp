// The statement of 30, 1,000 and 100,000 entries, beside a bare QPdfWriter
// that draws the same strings at fixed positions without any layout: the
// floor; the year's statement and the CSV file of 100,000 entries beside
// them, and a month with one activity of 10 MB. The export of a month of 30
// entries from databases of 10,000 and 1,000,000 entries, whose floor is
// writing the same statement alone.
#include "bench/support/databases.h"
#include "core/zahlen.h"
#include "statement/csv.h"
#include "statement/export.h"
#include "statement/statement.h"
#include "store/store.h"

#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextLayout>
#include <benchmark/benchmark.h>
#include <utility>

namespace {

std::vector<core::MonatsEintrag> month_of(int count) {
    static const char* activities[] = {
        "Platzpflege", "Training Jugend", "Kasse beim Heimspiel",
        "Aufbau und Abbau des Sommerfests mit Getränkeausschank, Grillstand und anschließender "
        "Reinigung der Vereinsräume sowie des Geländes"};
    std::vector<core::MonatsEintrag> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(
            {std::string("2025-03-") + (i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1),
             activities[i % 4], 0.25 * (i % 17)});
    return entries;
}

void write_statement(benchmark::State& state) {
    const auto entries = month_of(int(state.range(0)));
    QTemporaryDir dir;
    const QString file = dir.filePath("abrechnung.pdf");
    for (auto _ : state)
        statement::write_statement(file, "Vorname Nachname", "TSV Beispiel", {2025, 3}, entries,
                                   QString());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same entries spread over the twelve months of a year.
void write_year_statement(benchmark::State& state) {
    const int count = int(state.range(0));
    std::vector<statement::MonatsEintraege> months;
    for (int monat = 1; monat <= 12; ++monat) {
        auto entries = month_of(count / 12 + (monat <= count % 12 ? 1 : 0));
        const std::string prefix = (monat < 10 ? "2025-0" : "2025-") + std::to_string(monat);
        for (auto& entry : entries)
            std::get<std::string>(entry.datum).replace(0, 7, prefix);
        months.push_back({monat, std::move(entries)});
    }
    QTemporaryDir dir;
    const QString file = dir.filePath("jahr.pdf");
    for (auto _ : state)
        statement::write_year_statement(file, "Vorname Nachname", "TSV Beispiel", 2025, months,
                                        QString());
    state.SetItemsProcessed(state.iterations() * count);
}

// The bytes of the CSV file and writing them.
void write_csv(benchmark::State& state) {
    store::EinsatzListe rows;
    for (const auto& entry : month_of(int(state.range(0))))
        rows.add(1, entry.datum, entry.taetigkeit, entry.stunden);
    QTemporaryDir dir;
    const QString file = dir.filePath("einsaetze.csv");
    for (auto _ : state) {
        const std::string bytes = statement::csv_bytes(rows);
        statement::save_file(file, QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A month of two entries, one with an activity of range(0) MB.
void write_long_activity(benchmark::State& state) {
    std::string activity;
    for (int i = 0; activity.size() < std::size_t(state.range(0)) * 1'000'000; ++i)
        activity += "Wort" + std::to_string(i) + " ";
    const std::vector<core::MonatsEintrag> entries = {{std::string("2025-03-05"), activity, 1.0},
                                                      {std::string("2025-03-06"), "Danach", 2.0}};
    QTemporaryDir dir;
    const QString file = dir.filePath("abrechnung.pdf");
    for (auto _ : state)
        statement::write_statement(file, "Vorname Nachname", "TSV Beispiel", {2025, 3}, entries,
                                   QString());
    state.SetBytesProcessed(state.iterations() * std::int64_t(activity.size()));
}

// A viewer that is never started.
class NoViewer : public statement::ViewerLauncher {
public:
    statement::Viewer open(const QString&) override { return statement::Viewer::okular; }
};

// March 2025 with the 30 entries of month_of(30), among range(0) entries in
// all, the others spread over the 100 months from January 2016; exported as
// the window exports it, without a viewer.
void export_month(benchmark::State& state) {
    QTemporaryDir dir;
    const store::Store db(dir.filePath("ehrenamt_daten.db").toStdString());
    db.init_db();
    db.save_profile("Vorname Nachname", "TSV Beispiel");
    for (const auto& entry : month_of(30))
        db.insert_entry(std::get<std::string>(entry.datum), entry.taetigkeit, entry.stunden);
    bench_support::add_entries(db.path(), state.range(0) - 30, 30);
    NoViewer viewer;
    const statement::ExportSeams seams{db, dir.filePath("Einsatzbelege"), QString(), viewer};
    for (auto _ : state)
        if (!statement::erstelle_und_oeffne_pdf(seams, {2025, 3}).success)
            state.SkipWithError("nothing exported");
}

// The floor of a statement: the same strings, each at a fixed place, 40 rows
// a page, into a plain file, without any layout. Each distinct string of a
// font is shaped once and its glyphs drawn wherever it stands again, as a
// writer that knows its strings repeat draws them with the least work.
void bare_pdf_writer(benchmark::State& state) {
    const auto entries = month_of(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath("bare.pdf");
    QFont font;
    font.setFamilies({QStringLiteral("Nimbus Sans")});
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    font.setPointSizeF(10.0);
    QFont bold = font;
    bold.setBold(true);
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QPdfWriter writer(&file);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        const double k = 1200 / 72.0;
        // By font (regular, bold) and text: the glyphs and their baseline.
        QHash<QString, std::pair<QList<QGlyphRun>, double>> shaped[2];
        const auto draw = [&](const QPointF& at, const QString& text) {
            auto& known = shaped[painter.font().bold() ? 1 : 0];
            auto found = known.find(text);
            if (found == known.end()) {
                QTextLayout layout(text, painter.font(), &writer);
                layout.beginLayout();
                const QTextLine line = layout.createLine();
                layout.endLayout();
                found = known.insert(text, {layout.glyphRuns(), line.ascent()});
            }
            for (const QGlyphRun& run : found->first)
                painter.drawGlyphRun(at - QPointF(0, found->second), run);
        };
        painter.setFont(bold);
        draw(QPointF(110 * k, 60 * k), "Zeitaufwand Vorname Nachname");
        painter.setFont(font);
        draw(QPointF(110 * k, 80 * k), "TSV Beispiel");
        draw(QPointF(40 * k, 120 * k), "Abrechnung für März 2025");
        int row = 0;
        double total = 0.0;
        for (const auto& entry : entries) {
            if (row == 40) {
                writer.newPage();
                row = 0;
            }
            const double y = (160 + 16 * row++) * k;
            draw(QPointF(45 * k, y),
                 QString::fromStdString(statement::de_datum_eintrag(entry.datum)));
            draw(QPointF(130 * k, y), QString::fromStdString(entry.taetigkeit));
            draw(QPointF(500 * k, y), QString::fromStdString(core::two_decimals(entry.stunden)));
            total += entry.stunden;
        }
        painter.setFont(bold);
        draw(QPointF(130 * k, 800 * k), "GESAMTSUMME");
        draw(QPointF(500 * k, 800 * k), QString::fromStdString(core::two_decimals(total)));
        painter.end();
        file.close();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(write_statement)->Arg(30)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(bare_pdf_writer)->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(write_year_statement)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(write_csv)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(write_long_activity)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(export_month)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
