// Reads a written PDF back: its raw bytes, and its contents through poppler's
// and MuPDF's command-line tools.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace pdf {

// Runs a program and returns its standard output; fails the test when the
// program cannot start or exits non-zero.
QString run(const QString& program, const QStringList& arguments);

struct Word {
    int page;                          // from 1
    double x_min, y_min, x_max, y_max; // points, y from the page's top
    QString text;
};

// pdftotext -bbox-layout: every word with its box.
std::vector<Word> words(const QString& file);

// The words' texts of one page (or all pages for 0), joined by blanks.
QString text(const std::vector<Word>& words, int page = 0);

// The text of all pages as each reader puts it together, lines ending in
// '\n'. poppler (pdftotext) and `mutool draw -F txt` give every kind of
// whitespace as a blank; MuPDF's text device keeping whitespace (mutool
// convert -O preserve-whitespace) gives the code points that the document
// names, as viewers that copy text unchanged do.
QString poppler_text(const QString& file);
QString mupdf_text(const QString& file);
QString mupdf_text_as_written(const QString& file);

// The file's bytes as written, empty when it cannot be read.
QByteArray bytes(const QString& file);

// The first word with this text, or nullptr.
const Word* find(const std::vector<Word>& words, const QString& text, int page = 0);

int page_count(const std::vector<Word>& words);

struct Span {
    int page;
    double top, left;
    QString text;
    bool bold;
};

// pdftohtml -xml: runs of text with their fonts.
std::vector<Span> spans(const QString& file);

// pdffonts: one entry per font, the columns as printed.
struct Font {
    QString name;
    bool embedded;
};
std::vector<Font> fonts(const QString& file);

// pdfimages -list: pixel size and resolution of each image.
struct Image {
    int page, width, height;
    double x_ppi, y_ppi;
};
std::vector<Image> images(const QString& file);

// pdfinfo -meta: the document information and the XMP metadata.
QString info(const QString& file);

} // namespace pdf
