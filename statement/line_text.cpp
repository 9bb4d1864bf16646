#include "statement/line_text.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace statement {

QString grapheme_prefix(const QString& text, qsizetype units) {
    if (text.size() <= units)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(std::max<qsizetype>(units, 0));
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    return text.left(std::max<qsizetype>(graphemes.position(), 0));
}

QString single_line(std::string_view bytes, qsizetype characters) {
    // A character takes at most four bytes in UTF-8: decode no more than needed.
    const std::size_t prefix =
        std::min<std::size_t>(bytes.size(), 4 * (static_cast<std::size_t>(characters) + 1));
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(prefix));
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    if (prefix == bytes.size() && text.size() <= characters)
        return text;
    return grapheme_prefix(text, characters) + QChar(0x2026);
}

} // namespace statement
