// Draws the Einsatzbuch emblem: a club shield holding a stopwatch whose
// green sector shows time given. Rendered from vectors at every size asked for,
// so the small icons stay crisp.
//   draw_logo OUT.png SIZE [OUT.png SIZE ...]
// Not part of the build. To redraw the committed images, from the source root:
//   g++ -std=c++20 -fPIC $(pkg-config --cflags Qt6Gui) resources/draw_logo.cpp
//       -o /tmp/draw_logo $(pkg-config --libs Qt6Gui)
//   export QT_QPA_PLATFORM=offscreen
//   /tmp/draw_logo resources/logoplix.png 256
//   for n in 16 24 32 48 64 128 256 512; do
//     /tmp/draw_logo packaging/icons/${n}x${n}/org.einsatzbuch.Einsatzbuch.png $n; done
// logoplix.png stays at 256 px: the window decodes it at every start, and
// that is plenty for 80 px in the sidebar and 50 pt on the statement.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>

namespace {

const QColor navy(0x1c, 0x35, 0x57);
const QColor green(0x2e, 0xcc, 0x71);
const QColor face(0xf7, 0xf9, 0xfb);

// The shield outline in a 512 x 512 design space.
QPainterPath shield() {
    QPainterPath p;
    p.moveTo(256, 34);
    p.cubicTo(318, 64, 384, 74, 448, 72);
    p.lineTo(448, 250);
    p.cubicTo(448, 360, 372, 436, 256, 482);
    p.cubicTo(140, 436, 64, 360, 64, 250);
    p.lineTo(64, 72);
    p.cubicTo(128, 74, 194, 64, 256, 34);
    p.closeSubpath();
    return p;
}

QImage draw(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 512.0, size / 512.0);
    const bool small = size <= 48;

    // Shield with a green inner rim.
    const QPainterPath outline = shield();
    p.fillPath(outline, navy);
    p.save();
    p.setClipPath(outline);
    p.strokePath(outline, QPen(green, small ? 64 : 44));
    p.restore();

    const QPointF c(256, 252);
    const qreal r = 132;

    // A club star below the watch.
    if (!small) {
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            const qreal a = qDegreesToRadians(i * 36.0);
            const qreal len = i % 2 == 0 ? 23 : 10;
            const QPointF pt(256 + len * qSin(a), 431 - len * qCos(a));
            i == 0 ? star.moveTo(pt) : star.lineTo(pt);
        }
        star.closeSubpath();
        p.fillPath(star, face);
    }

    // Crown and side button of the stopwatch.
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawRoundedRect(QRectF(226, 88, 60, 26), 8, 8);
    p.drawRect(QRectF(244, 108, 24, 20));
    p.save();
    p.translate(c);
    p.rotate(45);
    p.drawRoundedRect(QRectF(-14, -r - 24, 28, 30), 6, 6);
    p.restore();

    // Face.
    p.drawEllipse(c, r, r);

    // Time given: a green sector from twelve o'clock to four o'clock.
    const qreal s = r - 22;
    p.setBrush(green);
    p.drawPie(QRectF(c.x() - s, c.y() - s, 2 * s, 2 * s), 90 * 16, -120 * 16);

    // Minute ticks.
    if (!small) {
        p.setPen(QPen(navy, 8, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 12; ++i) {
            const qreal a = qDegreesToRadians(i * 30.0);
            const QPointF dir(qSin(a), -qCos(a));
            const qreal inner = i % 3 == 0 ? r - 20 : r - 14;
            p.drawLine(c + dir * inner, c + dir * (r - 6));
        }
    }

    // Hand at the end of the sector, and the hub.
    const qreal a = qDegreesToRadians(120.0);
    p.setPen(QPen(navy, small ? 22 : 16, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, c + QPointF(qSin(a), -qCos(a)) * (r - 30));
    p.setPen(Qt::NoPen);
    p.setBrush(navy);
    p.drawEllipse(c, small ? 24 : 18, small ? 24 : 18);
    p.end();
    return img;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: draw_logo OUT.png SIZE [OUT.png SIZE ...]\n");
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const int size = QString::fromLocal8Bit(argv[i + 1]).toInt();
        if (size < 8 || !draw(size).save(QString::fromLocal8Bit(argv[i]), "PNG")) {
            std::fprintf(stderr, "draw_logo: cannot write %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
