#include "document.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <cmath>

#include "statement.h"
#include "zahlen.h"

namespace statement {
namespace {

using layout::Cell;
using layout::FontRole;
using layout::HAlign;
using layout::Paragraph;
using layout::Row;

constexpr int pdf_resolution = 1200; // device units per inch; layout works in points
const QColor club_grey(0x80, 0x80, 0x80);
const QColor whitesmoke(0xF5, 0xF5, 0xF5);

std::size_t index(FontRole role) { return static_cast<std::size_t>(role); }

Cell text_cell(const QString& text, FontRole role, HAlign align) {
    Cell cell;
    cell.paragraphs.push_back({role, text, Qt::black});
    cell.align = align;
    return cell;
}

Row entry_row(const QString& a, const QString& b, const QString& c, FontRole role) {
    return Row{{text_cell(a, role, HAlign::Center), text_cell(b, role, HAlign::Left),
                text_cell(c, role, HAlign::Center)},
               std::nullopt};
}

QString trimmed_right(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.left(end);
}

} // namespace

StatementContent compose_statement(const QString& user, const QString& verein, int monat, int jahr,
                                   const std::vector<store::MonatsEintrag>& entries) {
    if (monat < 1 || monat > 12)
        throw StatementError("Ungültiger Monat " + std::to_string(monat));
    StatementContent content;
    content.user = user;
    content.verein = verein;
    const std::string_view monats_name = monate_de[static_cast<std::size_t>(monat)];
    content.heading = QStringLiteral("Abrechnung für ") +
                      QString::fromUtf8(monats_name.data(), qsizetype(monats_name.size())) +
                      QLatin1Char(' ') + QString::number(jahr);
    double gesamtzeit = 0.0;
    content.rows.reserve(entries.size());
    for (const store::MonatsEintrag& entry : entries) {
        const std::string datum = de_datum_eintrag(entry.datum);
        if (!std::isfinite(entry.stunden))
            throw StatementError("Keine gültige Stundenzahl beim Eintrag vom " +
                                 store::datum_text(entry.datum));
        content.rows.push_back({QString::fromStdString(datum),
                                QString::fromStdString(entry.taetigkeit),
                                QString::fromStdString(store::two_decimals(entry.stunden))});
        gesamtzeit += entry.stunden;
    }
    content.gesamtzeit = QString::fromStdString(store::two_decimals(gesamtzeit));
    return content;
}

std::vector<layout::Block> statement_blocks(const StatementContent& content, bool with_logo) {
    std::vector<layout::Block> blocks;

    layout::Table header;
    header.columns = {70.0, 450.0};
    Cell logo;
    if (with_logo)
        logo.image = QSizeF(logo_size, logo_size);
    else
        logo.paragraphs.push_back({FontRole::Cell, QString(), Qt::black});
    Cell title;
    title.paragraphs.push_back({FontRole::Title, QStringLiteral("Zeitaufwand ") + content.user,
                                Qt::black});
    title.paragraphs.push_back({FontRole::Club, content.verein, club_grey});
    header.rows.push_back(Row{{logo, title}, std::nullopt});
    blocks.emplace_back(std::move(header));

    blocks.emplace_back(layout::Space{20.0});
    layout::Table heading;
    heading.columns = {520.0};
    heading.rows.push_back(Row{{text_cell(content.heading, FontRole::Heading, HAlign::Left)},
                               std::nullopt});
    blocks.emplace_back(std::move(heading));
    blocks.emplace_back(layout::Space{15.0});

    layout::Table entries;
    entries.columns = {90.0, 360.0, 70.0};
    entries.grid = true;
    entries.pad_x = 4.0;
    entries.pad_y = 3.0;
    entries.header = entry_row(QStringLiteral("Datum"), QStringLiteral("Tätigkeit"),
                               QStringLiteral("Zeit (Std)"), FontRole::Cell);
    entries.header->background = whitesmoke;
    entries.rows.reserve(content.rows.size() + 1);
    for (const StatementRow& row : content.rows)
        entries.rows.push_back(entry_row(row.datum, row.taetigkeit, row.stunden, FontRole::Cell));
    entries.rows.push_back(entry_row(QString(), QStringLiteral("GESAMTSUMME"), content.gesamtzeit,
                                     FontRole::CellBold));
    blocks.emplace_back(std::move(entries));
    return blocks;
}

QImage flatten_logo(const QImage& image) {
    if (image.isNull())
        return {};
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

QFont statement_font(FontRole role) {
    QFont font;
    font.setFamilies({QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
    font.setStyleHint(QFont::Helvetica);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    switch (role) {
    case FontRole::Cell:
        font.setPointSizeF(10.0);
        break;
    case FontRole::CellBold:
        font.setPointSizeF(10.0);
        font.setBold(true);
        break;
    case FontRole::Title:
        font.setPointSizeF(16.0);
        font.setBold(true);
        break;
    case FontRole::Club:
        font.setPointSizeF(12.0);
        break;
    case FontRole::Heading:
        font.setPointSizeF(14.0);
        font.setBold(true);
        break;
    }
    return font;
}

QtMeasure::QtMeasure(QPaintDevice* device)
    : device_(device), scale_(device->logicalDpiY() / 72.0) {
    for (int i = 0; i < layout::font_role_count; ++i) {
        fonts_[std::size_t(i)] = statement_font(static_cast<FontRole>(i));
        const QFontMetricsF metrics(fonts_[std::size_t(i)], device_);
        ascent_[std::size_t(i)] = metrics.ascent() / scale_;
        line_height_[std::size_t(i)] = metrics.lineSpacing() / scale_;
    }
}

double QtMeasure::ascent(FontRole role) const { return ascent_[index(role)]; }

double QtMeasure::line_height(FontRole role) const { return line_height_[index(role)]; }

double QtMeasure::width(FontRole role, const QString& text) const {
    return QFontMetricsF(fonts_[index(role)], device_).horizontalAdvance(text) / scale_;
}

std::vector<QString> QtMeasure::wrap(FontRole role, const QString& text, double width) const {
    if (this->width(role, text) <= width)
        return {text};
    std::vector<QString> lines;
    QTextLayout text_layout(text, fonts_[index(role)], device_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_layout.setTextOption(option);
    text_layout.beginLayout();
    for (QTextLine line = text_layout.createLine(); line.isValid();
         line = text_layout.createLine()) {
        line.setLineWidth(width * scale_);
        lines.push_back(trimmed_right(text.mid(line.textStart(), line.textLength())));
    }
    text_layout.endLayout();
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

const QFont& QtMeasure::font(FontRole role) const { return fonts_[index(role)]; }

void paint_statement(QIODevice& device, const StatementContent& content, const QImage& logo) {
    QPdfWriter writer(&device);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    writer.setResolution(pdf_resolution);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setTitle(content.heading);
    writer.setCreator(QStringLiteral("Einsatzbuch"));

    QPainter painter;
    if (!painter.begin(&writer))
        throw StatementError("Das PDF-Dokument kann nicht begonnen werden");
    const QtMeasure measure(&writer);
    const double k = pdf_resolution / 72.0;
    const std::vector<layout::Page> pages =
        layout::layout_document(statement_blocks(content, !logo.isNull()), measure);

    auto scaled = [k](const QRectF& r) {
        return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
    };
    const QPen grid_pen(Qt::black, layout::grid_width * k, Qt::SolidLine, Qt::SquareCap);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0 && !writer.newPage())
            throw StatementError("Das PDF-Dokument kann keine neue Seite anlegen");
        const layout::Page& page = pages[i];
        for (const auto& [rect, colour] : page.fills)
            painter.fillRect(scaled(rect), colour);
        for (const QRectF& rect : page.images)
            painter.drawImage(scaled(rect), logo);
        std::optional<FontRole> current_role;
        QColor current_colour;
        for (const layout::TextItem& item : page.texts) {
            if (item.text.isEmpty())
                continue;
            if (current_role != item.role) {
                painter.setFont(measure.font(item.role));
                current_role = item.role;
            }
            if (!current_colour.isValid() || current_colour != item.color) {
                painter.setPen(item.color);
                current_colour = item.color;
            }
            painter.drawText(QPointF(item.origin.x() * k, item.origin.y() * k), item.text);
        }
        painter.setPen(grid_pen);
        for (const QLineF& line : page.lines)
            painter.drawLine(QLineF(line.p1() * k, line.p2() * k));
    }
    if (!painter.end())
        throw StatementError("Das PDF-Dokument kann nicht abgeschlossen werden");
}

} // namespace statement
