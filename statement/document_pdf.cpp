// The statements' PDF: Qt's fonts measure and shape the text, QPdfWriter
// writes PDF/A-1b, and the layout's items are drawn where the layout put them.
#include "statement/document.h"

#include <QBuffer>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <optional>

namespace statement {
namespace {

using layout::FontRole;

constexpr int pdf_resolution = 1200; // device units per inch; layout works in points

std::size_t index(FontRole role) {
    return static_cast<std::size_t>(role);
}

// Whitespace control characters (tab, vertical tab, form feed, next line)
// print as blanks: in a table cell a tab has no column to jump to.
QString printed(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        if (c == u'\t' || c == u'\v' || c == u'\f' || c == QChar(0x85))
            c = u' ';
    }
    return result;
}

bool is_gap(QChar c) {
    return c.isSpace();
}

QString trimmed_right(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.left(end);
}

// Text that may stand in XML 1.0: control characters and non-characters go.
QString xml_text(const QString& text) {
    QList<uint> kept;
    for (const uint c : text.toUcs4()) {
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (allowed)
            kept.push_back(c);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size())
        .toHtmlEscaped();
}

// A moment as the PDF information dictionary and as XMP write it.
struct Timestamp {
    QByteArray info; // D:20250315120000+01'00'
    QString xmp;     // 2025-03-15T12:00:00+01:00
};

Timestamp timestamp(const QDateTime& now) {
    // At a fixed offset; an offset of zero makes it UTC, which ISO 8601
    // writes as Z.
    const QDateTime moment = now.toOffsetFromUtc(now.offsetFromUtc());
    Timestamp stamp;
    stamp.xmp = moment.toString(Qt::ISODate);
    // The PDF date has the same fields without separators, and the offset's
    // hours and minutes each closed by an apostrophe.
    QString offset = stamp.xmp.mid(stamp.xmp.indexOf(u'T') + 9); // after HH:mm:ss
    if (offset != QLatin1String("Z")) {
        offset.replace(u':', u'\'');
        offset += u'\'';
    }
    stamp.info = (QStringLiteral("D:") + moment.toString(QStringLiteral("yyyyMMddHHmmss")) + offset)
                     .toLatin1();
    return stamp;
}

// The PDF/A-1b metadata as QPdfWriter writes it, with the author added as
// dc:creator. Its dates must equal the information dictionary's.
QByteArray xmp_metadata(const QString& title, const QString& author, const QString& creator,
                        const Timestamp& stamp) {
    const QString xmp =
        QStringLiteral(
            "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
            "  <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
            "    <rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" rdf:about=\"\">\n"
            "      <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt>"
            "</dc:title>\n"
            "      <dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>\n"
            "    </rdf:Description>\n"
            "    <rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" rdf:about=\"\" "
            "xmp:CreatorTool=\"%3\" xmp:CreateDate=\"%4\" xmp:ModifyDate=\"%4\"/>\n"
            "    <rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" rdf:about=\"\" "
            "pdf:Producer=\"%5\"/>\n"
            "    <rdf:Description xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
            "rdf:about=\"\" pdfaid:part=\"1\" pdfaid:conformance=\"B\"/>\n"
            "  </rdf:RDF>\n"
            "</x:xmpmeta>\n"
            "<?xpacket end='w'?>")
            .arg(xml_text(title), xml_text(author), xml_text(creator), stamp.xmp,
                 xml_text(QStringLiteral("Qt ") + QLatin1String(qVersion())));
    return xmp.toUtf8();
}

bool has_right_to_left(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            break;
        }
    }
    return false;
}

struct ShapedLine {
    QPointF offset; // of the glyphs' positions from the baseline's start, device units
    QList<QGlyphRun> runs;
};

// The glyphs of a left-to-right line as shaped with the painter's font, all
// but those of its whitespace characters, at their places in the line.
ShapedLine shaped_without_gaps(const QPainter& painter, const QString& line_text) {
    QString gaps;
    for (const QChar c : line_text)
        if (is_gap(c) && !gaps.contains(c))
            gaps += c;
    QTextLayout text_layout(line_text, painter.font(), painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(painter.layoutDirection());
    text_layout.setTextOption(option);
    text_layout.beginLayout();
    const QTextLine line = text_layout.createLine();
    text_layout.endLayout();
    ShapedLine shaped;
    if (!line.isValid())
        return shaped;
    // Glyph positions are relative to the layout's top left.
    shaped.offset = -QPointF(line.x(), line.y() + line.ascent());
    for (QGlyphRun run : line.glyphRuns()) {
        const QList<quint32> gap_glyphs = run.rawFont().glyphIndexesForString(gaps);
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        QList<quint32> kept_glyphs;
        QList<QPointF> kept_positions;
        kept_glyphs.reserve(glyphs.size());
        kept_positions.reserve(glyphs.size());
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            if (gap_glyphs.contains(glyphs[i]))
                continue;
            kept_glyphs.push_back(glyphs[i]);
            kept_positions.push_back(positions[i]);
        }
        if (kept_glyphs.isEmpty())
            continue;
        run.setGlyphIndexes(kept_glyphs);
        run.setPositions(kept_positions);
        shaped.runs.push_back(run);
    }
    return shaped;
}

// Lines already shaped, by font role (the key's first character) and text:
// a month's activities, dates and hours repeat.
using ShapedLines = QHash<QString, ShapedLine>;

// Draws one line of text with the start of its baseline at `origin`, in
// points. The PDF writer names each glyph of an embedded font by the lowest
// code point that maps to it, and Qt maps the tab to the blank's glyph in
// every font that has no tab of its own: a drawn blank reads back as a tab
// wherever a reader keeps the document's own whitespace. So whitespace is
// not drawn: the line is shaped once and its glyphs are drawn where shaping
// put them, all but those of its whitespace characters, and readers take
// the gaps between words for blanks.
//
// A line with right-to-left text is drawn whole, blanks included: readers
// put right-to-left text together from glyphs drawn in logical order, going
// left, and MuPDF finds no blank in a gap between such glyphs.
void draw_line(QPainter& painter, ShapedLines& shaped_lines, FontRole role, const QPointF& origin,
               const QString& text) {
    const double k = pdf_resolution / 72.0;
    const QString line_text = printed(text);
    if (has_right_to_left(line_text)) {
        painter.drawText(origin * k, line_text);
        return;
    }
    const QString key = QChar(u'0' + int(role)) + line_text;
    auto found = shaped_lines.find(key);
    if (found == shaped_lines.end())
        found = shaped_lines.insert(key, shaped_without_gaps(painter, line_text));
    const QPointF start = origin * k + found->offset;
    for (const QGlyphRun& run : found->runs)
        painter.drawGlyphRun(start, run);
}

// Draws the whole document into `device`, its XMP dated `stamp`.
void paint_pdf(QIODevice& device, const PdfDocument& document, const QImage& logo,
               const Timestamp& stamp);

} // namespace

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
    struct Style {
        double size;
        bool bold;
    };
    // Indexed by FontRole: Cell, CellBold, Title, Club, Heading.
    static constexpr std::array<Style, layout::font_role_count> styles = {
        {{10.0, false}, {10.0, true}, {16.0, true}, {12.0, false}, {14.0, true}}};
    const Style& style = styles[index(role)];
    QFont font;
    font.setFamilies({QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
    font.setStyleHint(QFont::Helvetica);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    font.setPointSizeF(style.size);
    font.setBold(style.bold);
    return font;
}

QtMeasure::QtMeasure(QPaintDevice* device) : device_(device), scale_(device->logicalDpiY() / 72.0) {
    for (int i = 0; i < layout::font_role_count; ++i) {
        fonts_[std::size_t(i)] = statement_font(static_cast<FontRole>(i));
        metrics_.emplace_back(fonts_[std::size_t(i)], device_);
        ascent_[std::size_t(i)] = metrics_.back().ascent() / scale_;
        line_height_[std::size_t(i)] = metrics_.back().lineSpacing() / scale_;
    }
}

double QtMeasure::ascent(FontRole role) const {
    return ascent_[index(role)];
}

double QtMeasure::line_height(FontRole role) const {
    return line_height_[index(role)];
}

double QtMeasure::width(FontRole role, const QString& text) const {
    return metrics_[index(role)].horizontalAdvance(printed(text)) / scale_;
}

std::vector<layout::TextMeasure::Line> QtMeasure::wrap(FontRole role, const QString& text,
                                                       double width) const {
    QHash<QString, std::vector<Line>>& known = wrapped_[{index(role), width}];
    auto found = known.constFind(text);
    if (found == known.constEnd())
        found = known.insert(text, wrap_anew(role, text, width));
    return *found;
}

std::vector<layout::TextMeasure::Line> QtMeasure::wrap_anew(FontRole role, const QString& text,
                                                            double width) const {
    const double whole = this->width(role, text);
    if (whole <= width)
        return {{text, whole}};
    std::vector<Line> lines;
    QTextLayout text_layout(printed(text), fonts_[index(role)], device_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_layout.setTextOption(option);
    text_layout.beginLayout();
    for (QTextLine line = text_layout.createLine(); line.isValid();
         line = text_layout.createLine()) {
        line.setLineWidth(width * scale_);
        // naturalTextWidth() leaves out the blanks at the line's end.
        lines.push_back({trimmed_right(text.mid(line.textStart(), line.textLength())),
                         line.naturalTextWidth() / scale_});
    }
    text_layout.endLayout();
    if (lines.empty())
        lines.push_back({QString(), 0.0});
    return lines;
}

const QFont& QtMeasure::font(FontRole role) const {
    return fonts_[index(role)];
}

QByteArray pdf_bytes(const PdfDocument& document, const QImage& logo) {
    // The writer dates its information dictionary itself when painting
    // begins; should the clock pass a second boundary in between, the XMP
    // dates would differ, so the document is made again.
    QByteArray pdf;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Timestamp stamp = timestamp(QDateTime::currentDateTime());
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly | QIODevice::Truncate);
        paint_pdf(buffer, document, logo, stamp);
        if (pdf.contains("/CreationDate (" + stamp.info + ")"))
            break;
    }
    return pdf;
}

namespace {

void paint_pdf(QIODevice& device, const PdfDocument& document, const QImage& logo,
               const Timestamp& stamp) {
    QPdfWriter writer(&device);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    writer.setResolution(pdf_resolution);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setTitle(document.title);
    writer.setCreator(QStringLiteral("Einsatzbuch"));
    writer.setDocumentXmpMetadata(
        xmp_metadata(document.title, document.author, QStringLiteral("Einsatzbuch"), stamp));

    QPainter painter;
    if (!painter.begin(&writer))
        throw StatementError("Das PDF-Dokument kann nicht begonnen werden.");
    const QtMeasure measure(&writer);
    const double k = pdf_resolution / 72.0;
    const std::vector<layout::Page> pages = layout::layout_document(document.blocks, measure);

    auto scaled = [k](const QRectF& r) {
        return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
    };
    ShapedLines shaped_lines;
    const QPen grid_pen(Qt::black, layout::grid_width * k, Qt::SolidLine, Qt::SquareCap);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0 && !writer.newPage())
            throw StatementError("Das PDF-Dokument kann keine neue Seite anlegen.");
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
            draw_line(painter, shaped_lines, item.role, item.origin, item.text);
        }
        painter.setPen(grid_pen);
        std::vector<QLineF> lines;
        lines.reserve(page.lines.size());
        for (const QLineF& line : page.lines)
            lines.emplace_back(line.p1() * k, line.p2() * k);
        painter.drawLines(lines.data(), int(lines.size()));
    }
    if (!painter.end())
        throw StatementError("Das PDF-Dokument kann nicht abgeschlossen werden.");
}

} // namespace
} // namespace statement
