// Texts cut to fit a place, as the window and the statements show them: never
// inside a character as a reader sees it (a grapheme: a letter with its
// combining accents, an emoji with its modifiers), and reading only a bounded
// prefix of a stored text, so that a long one costs no more than a short one.
#pragma once

#include <QString>
#include <string_view>

namespace statement {

// The longest start of `text` of at most `units` UTF-16 units that ends
// between two graphemes.
QString grapheme_prefix(const QString& text, qsizetype units);

// At most `characters` UTF-16 units of the UTF-8 text `bytes` as one line
// (line breaks and control characters as blanks), cut between two graphemes,
// with "…" where it was cut; only a bounded prefix is read.
QString single_line(std::string_view bytes, qsizetype characters);

} // namespace statement
