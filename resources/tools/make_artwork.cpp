// Draws the program's artwork: the application icon in several sizes, the wizard's
// header band (435x58) and the welcome page's side picture (164x314), the two pictures
// also at twice their size for screens of a higher DPI.
//
// Run by hand when the artwork changes, then commit the PNG files it writes:
//   cmake --build BUILD --target qxv_make_artwork
//   QT_QPA_PLATFORM=offscreen BUILD/resources/qxv_make_artwork resources
// The build itself only packs the committed PNG files.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cstdio>

namespace qxv {
namespace {

const QColor kInk(0x05, 0x0a, 0x07);
const QColor kDeep(0x0b, 0x2a, 0x16);
const QColor kGreen(0x20, 0xe0, 0x50);
const QColor kPaleGreen(0x9c, 0xf5, 0xb0);
const QColor kBoard(0x16, 0x6b, 0x3a);
const QColor kCopper(0xd9, 0xa4, 0x41);
const QColor kPanel(0x2c, 0x5d, 0xa8);
const QColor kSilver(0xc8, 0xcf, 0xd6);

// A satellite centred at the origin, 100 units wide before scaling: a body with two
// solar wings and a small dish pointing down-left.
void DrawSatellite(QPainter& p, QPointF centre, double size, double angleDeg) {
    p.save();
    p.translate(centre);
    p.rotate(angleDeg);
    p.scale(size / 100.0, size / 100.0);
    p.setPen(QPen(kInk, 1.5));
    // Wings, each three cells.
    for (int side : {-1, 1}) {
        double x0 = side < 0 ? -50 : 14;
        p.setBrush(kSilver);
        p.drawRect(QRectF(side < 0 ? -14 : 10, -2, 4, 4));
        for (int i = 0; i < 3; ++i) {
            p.setBrush(kPanel);
            p.drawRect(QRectF(x0 + i * 12, -9, 12, 18));
        }
    }
    // Body.
    p.setBrush(kSilver);
    p.drawRoundedRect(QRectF(-10, -13, 20, 26), 3, 3);
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(0, -5), 3, 3);
    // Dish.
    p.setBrush(kSilver);
    QPainterPath dish;
    dish.moveTo(-8, 13);
    dish.quadTo(0, 26, 8, 13);
    dish.closeSubpath();
    p.drawPath(dish);
    p.drawLine(QPointF(0, 16), QPointF(0, 23));
    p.restore();
}

// Signal arcs spreading from a point in a given direction.
void DrawSignal(QPainter& p, QPointF from, double radius, double dirDeg, int count, double width) {
    p.save();
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= count; ++i) {
        QColor c = kGreen;
        c.setAlphaF(1.0 - 0.22 * (i - 1));
        p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
        double r = radius * i / count;
        QRectF box(from.x() - r, from.y() - r, 2 * r, 2 * r);
        p.drawArc(box, int((dirDeg - 35) * 16), int(70 * 16));
    }
    p.restore();
}

// A receiver board: green board with a chip, pins, an antenna socket and a few traces.
void DrawBoard(QPainter& p, QRectF r) {
    p.save();
    double u = r.width() / 100.0;
    p.setPen(QPen(kInk, std::max(1.0, u * 1.2)));
    p.setBrush(kBoard);
    p.drawRoundedRect(r, 5 * u, 5 * u);
    // Traces.
    p.setPen(QPen(kCopper, std::max(1.0, u * 1.6)));
    double cy = r.center().y();
    p.drawLine(QPointF(r.left() + 6 * u, cy), QPointF(r.left() + 30 * u, cy));
    p.drawLine(QPointF(r.right() - 30 * u, cy), QPointF(r.right() - 6 * u, cy - 8 * u));
    // Chip with pins.
    QRectF chip(r.center().x() - 18 * u, cy - 12 * u * r.height() / r.width() * 2.2, 36 * u, 0);
    chip.setHeight(std::min(r.height() * 0.62, 30 * u));
    chip.moveCenter(r.center());
    p.setPen(QPen(kSilver, std::max(1.0, u * 1.4)));
    int pins = 5;
    for (int i = 0; i < pins; ++i) {
        double x = chip.left() + chip.width() * (i + 0.5) / pins;
        p.drawLine(QPointF(x, chip.top() - 4 * u), QPointF(x, chip.bottom() + 4 * u));
    }
    p.setPen(QPen(kInk, std::max(1.0, u)));
    p.setBrush(QColor(0x1c, 0x1f, 0x22));
    p.drawRoundedRect(chip, 2 * u, 2 * u);
    p.setBrush(kGreen);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(chip.left() + 5 * u, chip.top() + 5 * u), 1.8 * u, 1.8 * u);
    // Antenna socket on the right edge.
    p.setBrush(kCopper);
    p.drawEllipse(QPointF(r.right() - 9 * u, r.top() + 9 * u), 4 * u, 4 * u);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(r.right() - 9 * u, r.top() + 9 * u), 1.6 * u, 1.6 * u);
    p.restore();
}

// An upward arrow: the firmware going onto the board.
void DrawUpArrow(QPainter& p, QPointF tip, double size) {
    p.save();
    QPainterPath path;
    double s = size;
    path.moveTo(tip);
    path.lineTo(tip + QPointF(0.5 * s, 0.45 * s));
    path.lineTo(tip + QPointF(0.18 * s, 0.45 * s));
    path.lineTo(tip + QPointF(0.18 * s, s));
    path.lineTo(tip + QPointF(-0.18 * s, s));
    path.lineTo(tip + QPointF(-0.18 * s, 0.45 * s));
    path.lineTo(tip + QPointF(-0.5 * s, 0.45 * s));
    path.closeSubpath();
    p.setPen(QPen(kInk, std::max(1.0, s / 24)));
    p.setBrush(kGreen);
    p.drawPath(path);
    p.restore();
}

void DrawStars(QPainter& p, QRectF area, int count, quint32 seed) {
    QRandomGenerator rng(seed);
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        QColor c = i % 5 == 0 ? kPaleGreen : QColor(0xdd, 0xe6, 0xe0);
        c.setAlphaF(0.35 + rng.bounded(60) / 100.0);
        p.setBrush(c);
        double x = area.left() + rng.bounded(area.width());
        double y = area.top() + rng.bounded(area.height());
        double r = 0.4 + rng.bounded(9) / 10.0;
        p.drawEllipse(QPointF(x, y), r, r);
    }
    p.restore();
}

QImage MakeIcon(int size) {
    const int base = 256;
    QImage img(base, base, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF tile(8, 8, base - 16, base - 16);
    QRadialGradient bg(QPointF(base * 0.7, base * 0.25), base * 0.9);
    bg.setColorAt(0, kDeep);
    bg.setColorAt(1, kInk);
    p.setPen(QPen(kGreen, 6));
    p.setBrush(bg);
    p.drawRoundedRect(tile, 44, 44);
    DrawSatellite(p, QPointF(170, 78), 120, -30);
    DrawSignal(p, QPointF(150, 100), 70, 225, 3, 10);
    DrawBoard(p, QRectF(30, 168, 150, 62));
    DrawUpArrow(p, QPointF(208, 146), 74);
    p.end();
    if (size == base) {
        return img;
    }
    return img.scaledToWidth(size, Qt::SmoothTransformation);  // the image is square
}

// scale: drawn that many times larger, for screens of a higher DPI (the same picture).
QImage MakeHeaderBand(int scale = 1) {
    const int w = 435, h = 58;
    QImage img(w * scale, h * scale, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    // The left part stays white for the page title and subtitle; the artwork sits right.
    const double start = 300;
    QLinearGradient fade(start - 60, 0, start + 30, 0);
    fade.setColorAt(0, Qt::white);
    fade.setColorAt(1, kInk);
    p.fillRect(QRectF(start - 60, 0, 90, h), fade);
    QLinearGradient night(start + 30, 0, w, h);
    night.setColorAt(0, kInk);
    night.setColorAt(1, kDeep);
    p.fillRect(QRectF(start + 30, 0, w - start - 30, h), night);
    DrawStars(p, QRectF(start + 20, 2, w - start - 22, h - 4), 26, 58);
    DrawSatellite(p, QPointF(406, 17), 40, -25);
    DrawSignal(p, QPointF(398, 24), 28, 225, 3, 2.2);
    DrawBoard(p, QRectF(338, 36, 44, 17));
    // A thin green rule along the bottom ties the band to the main window's colours.
    p.fillRect(QRectF(0, h - 2, w, 2), kGreen);
    p.end();
    return img;
}

QImage MakeWelcomePicture(int scale = 1) {
    const int w = 164, h = 314;
    QImage img(w * scale, h * scale, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, kInk);
    sky.setColorAt(0.7, kDeep);
    sky.setColorAt(1, QColor(0x0f, 0x3d, 0x20));
    p.fillRect(QRectF(0, 0, w, h), sky);
    DrawStars(p, QRectF(0, 0, w, h * 0.55), 70, 164);
    // A faint orbit.
    p.setPen(QPen(QColor(0x20, 0xe0, 0x50, 70), 1.2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(-60, 20, 300, 120));
    DrawSatellite(p, QPointF(104, 70), 88, -28);
    DrawSignal(p, QPointF(84, 96), 80, 250, 4, 3);
    DrawUpArrow(p, QPointF(82, 196), 40);
    DrawBoard(p, QRectF(22, 244, 120, 44));
    QFont f;
    f.setFamily("DejaVu Sans");
    f.setPixelSize(15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kGreen);
    p.drawText(QRectF(0, h - 24, w, 20), Qt::AlignCenter, "QX_Vantorix");
    p.end();
    return img;
}

bool Save(const QImage& img, const QString& path) {
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("wrote %s (%dx%d)\n", qPrintable(path), img.width(), img.height());
    return true;
}

}  // namespace
}  // namespace qxv

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RESOURCES_DIR\n", argv[0]);
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    dir.mkpath("icons");
    dir.mkpath("images");
    bool ok = true;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        ok &= qxv::Save(qxv::MakeIcon(size),
                        dir.filePath(QString("icons/qx-vantorix-%1.png").arg(size)));
    }
    ok &= qxv::Save(qxv::MakeHeaderBand(), dir.filePath("images/header_band.png"));
    ok &= qxv::Save(qxv::MakeWelcomePicture(), dir.filePath("images/welcome.png"));
    ok &= qxv::Save(qxv::MakeHeaderBand(2), dir.filePath("images/header_band@2x.png"));
    ok &= qxv::Save(qxv::MakeWelcomePicture(2), dir.filePath("images/welcome@2x.png"));
    return ok ? 0 : 1;
}
