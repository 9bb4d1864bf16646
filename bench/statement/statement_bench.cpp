// The statement of 30, 1,000 and 100,000 entries, beside a bare QPdfWriter
// that draws the same strings at fixed positions without any layout: the
// floor; the year's statement of 100,000 entries beside them, and a month
// with one activity of 10 MB. The CSV file of all entries of a database of
// 1,000,000 entries beside its floor, a bare streaming writer. The export of a month of 30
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
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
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

// A viewer that is never started.
class NoViewer : public statement::ViewerLauncher {
public:
    statement::Viewer open(const QString&) override { return statement::Viewer::okular; }
};

// The CSV file of every entry of a database of range(0) entries, exported
// as the window exports it: streamed from SQLite through one buffer into the
// file, which is then flushed and renamed (QSaveFile).
void csv_all_entries(benchmark::State& state) {
    const store::Store db(bench_support::databases().with_rows(int(state.range(0))));
    QTemporaryDir dir;
    NoViewer viewer;
    const statement::ExportSeams seams{db, dir.filePath("Einsatzbelege"), QString(), viewer};
    for (auto _ : state)
        if (!statement::exportiere_csv(seams, std::nullopt).success)
            state.SkipWithError("nothing exported");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Appends a quoted text cell as the CSV writes one for ordinary text: a "'"
// before a formula's first character, every '"' doubled.
void bare_text_cell(std::string& out, const char* text, std::size_t size) {
    out += '"';
    if (size > 0 && text[0] != 0 && std::strchr("=+-@\t\r", text[0]))
        out += '\'';
    for (const char* quote; (quote = static_cast<const char*>(std::memchr(text, '"', size)));) {
        out.append(text, std::size_t(quote - text + 1)).append(1, '"');
        size -= std::size_t(quote - text + 1);
        text = quote + 1;
    }
    out.append(text, size).append(1, '"');
}

// The least that gives the same file from the same database: the sqlite3 C
// API's rows in date order (SQLite's sort of one pass over the table, which
// is less work than the index's row-by-row lookups), every row formatted
// straight into one buffer of the writer's size, written each time it fills,
// flushed with fsync and renamed into place. It knows the benchmark's data
// (text dates and activities in UTF-8 without control characters, hours as
// REAL) and so checks no storage class and no UTF-8.
void csv_floor(benchmark::State& state) {
    const std::string& path = bench_support::databases().with_rows(int(state.range(0)));
    QTemporaryDir dir;
    const std::string target = dir.filePath("Einsaetze_alle.csv").toStdString();
    const std::string temporary = target + ".tmp";
    std::string out;
    out.reserve(statement::CsvWriter::buffer_bytes + 4096);
    for (auto _ : state) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        bool ok = fd >= 0;
        const auto flush = [&] {
            ok = ok && ::write(fd, out.data(), out.size()) == ssize_t(out.size());
            out.clear();
        };
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT datum, taetigkeit, stunden FROM arbeitseinsaetze"
                           " ORDER BY datum ASC, id ASC",
                           -1, &stmt, nullptr);
        out = "\xEF\xBB\xBF\"Datum\";\"Tätigkeit\";\"Stunden\"\r\n";
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int column = 0; column < 2; ++column) {
                bare_text_cell(out, reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                               std::size_t(sqlite3_column_bytes(stmt, column)));
                out += ';';
            }
            char digits[64];
            const auto end = std::to_chars(digits, digits + sizeof digits,
                                           sqlite3_column_double(stmt, 2), std::chars_format::fixed, 2)
                                 .ptr;
            end[-3] = ',';
            out.append(1, '"').append(digits, std::size_t(end - digits)).append("\"\r\n");
            if (out.size() >= statement::CsvWriter::buffer_bytes)
                flush();
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        flush();
        ok = ok && ::fsync(fd) == 0;
        if (fd >= 0)
            ok = ::close(fd) == 0 && ok;
        if (!ok || std::rename(temporary.c_str(), target.c_str()) != 0)
            state.SkipWithError("the floor could not write its file");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));

    // The floor is only a floor while it writes what the export writes.
    const store::Store store(path);
    NoViewer viewer;
    const auto result =
        statement::exportiere_csv({store, dir.filePath("Einsatzbelege"), QString(), viewer},
                                  std::nullopt);
    QFile exported(result.text);
    QFile floor(QString::fromStdString(target));
    if (!exported.open(QIODevice::ReadOnly) || !floor.open(QIODevice::ReadOnly) ||
        exported.readAll() != floor.readAll())
        state.SkipWithError("the floor's file differs from the export's");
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
BENCHMARK(csv_all_entries)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(csv_floor)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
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
