#include "tests/statement/pdf_reader.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace pdf {

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::vector<Word> words(const QString& file) {
    std::vector<Word> result;
    QXmlStreamReader xml(run(QStringLiteral("pdftotext"), {"-bbox-layout", file, "-"}));
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++page;
        } else if (xml.name() == QLatin1String("word")) {
            const auto attributes = xml.attributes();
            Word word{page,
                      attributes.value("xMin").toDouble(),
                      attributes.value("yMin").toDouble(),
                      attributes.value("xMax").toDouble(),
                      attributes.value("yMax").toDouble(),
                      {}};
            word.text = xml.readElementText();
            result.push_back(word);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return result;
}

QString text(const std::vector<Word>& words, int page) {
    QStringList texts;
    for (const Word& word : words)
        if (page == 0 || word.page == page)
            texts << word.text;
    return texts.join(' ');
}

QString poppler_text(const QString& file) {
    return run(QStringLiteral("pdftotext"), {"-enc", "UTF-8", file, "-"});
}

QString mupdf_text(const QString& file) {
    return run(QStringLiteral("mutool"), {"draw", "-q", "-F", "txt", file});
}

QString mupdf_text_as_written(const QString& file) {
    // mutool convert writes only to a named file.
    QTemporaryDir dir;
    const QString out = dir.filePath("text.txt");
    run(QStringLiteral("mutool"),
        {"convert", "-F", "text", "-O", "preserve-whitespace", "-o", out, file});
    return QString::fromUtf8(bytes(out));
}

QByteArray bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const Word* find(const std::vector<Word>& words, const QString& text, int page) {
    for (const Word& word : words)
        if (word.text == text && (page == 0 || word.page == page))
            return &word;
    return nullptr;
}

int page_count(const std::vector<Word>& words) {
    return words.empty() ? 0 : words.back().page;
}

std::vector<Span> spans(const QString& file) {
    std::vector<Span> result;
    QXmlStreamReader xml(
        run(QStringLiteral("pdftohtml"), {"-xml", "-i", "-q", "-stdout", "-nodrm", file}));
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            page = attributes.value("number").toInt();
        } else if (xml.name() == QLatin1String("text")) {
            // A bold run is wrapped in <b>.
            Span span{page,
                      attributes.value("top").toDouble(),
                      attributes.value("left").toDouble(),
                      {},
                      false};
            int depth = 1;
            while (depth > 0 && !xml.atEnd()) {
                const auto token = xml.readNext();
                if (token == QXmlStreamReader::StartElement) {
                    ++depth;
                    span.bold |= xml.name() == QLatin1String("b");
                } else if (token == QXmlStreamReader::EndElement) {
                    --depth;
                } else if (token == QXmlStreamReader::Characters) {
                    span.text += xml.text();
                }
            }
            result.push_back(span);
        }
    }
    return result;
}

std::vector<Font> fonts(const QString& file) {
    std::vector<Font> result;
    const QStringList lines = run(QStringLiteral("pdffonts"), {file}).split('\n');
    // name type encoding emb sub uni object ID; the type may hold blanks.
    static const QRegularExpression row(QStringLiteral("^(\\S+)\\s.*\\s(yes|no)\\s+(yes|no)\\s+"
                                                       "(yes|no)\\s+\\d+\\s+\\d+\\s*$"));
    for (const QString& line : lines.mid(2)) {
        const auto match = row.match(line);
        if (match.hasMatch())
            result.push_back({match.captured(1), match.captured(2) == QLatin1String("yes")});
    }
    return result;
}

std::vector<Image> images(const QString& file) {
    std::vector<Image> result;
    const QStringList lines = run(QStringLiteral("pdfimages"), {"-list", file}).split('\n');
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    for (const QString& line : lines.mid(2)) {
        const QStringList c = line.split(' ', Qt::SkipEmptyParts);
        if (c.size() >= 14)
            result.push_back(
                {c[0].toInt(), c[3].toInt(), c[4].toInt(), c[12].toDouble(), c[13].toDouble()});
    }
    return result;
}

QString info(const QString& file) {
    return run(QStringLiteral("pdfinfo"), {"-meta", file}) + run(QStringLiteral("pdfinfo"), {file});
}

} // namespace pdf
