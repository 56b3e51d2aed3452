// Draws every picture of the GuiLib resource collection with QPainter and
// writes them at their formats and sizes into the directory given as the
// only argument (see CMakeLists.txt for how to run it).
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QtMath>

#include <cstdio>
#include <vector>

#include "IcoWriter.h"

namespace {

// A new QImage holds uninitialised pixels, so the fill is needed before anything is blended onto
// it.
QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Transport and plot glyphs are designed on a 48-unit grid; strokes never get
// thinner than one device pixel so that the 16-pixel versions stay crisp.
struct Grid {
    // s is the number of device pixels per grid unit: 1.0 for a 48-pixel icon, a third for a
    // 16-pixel one. There pen(1.6) would come to 0.53 and is raised to 1.0.
    explicit Grid(int size) : s(size / 48.0) {}
    double s;
    double pen(double units) const { return qMax(1.0, units * s); }
};

// Fills a shape with a top-to-bottom gradient, outlines it, and adds a soft
// gloss on its upper half: the common look of the whole set.
void glossyShape(QPainter& p, const QPainterPath& shape, const QColor& light, const QColor& dark, const QColor& outline,
                 double outlineWidth)
{
    // All gradients follow the bounding box, so a shape made of several parts, such as the pause
    // bars, is shaded as one piece.
    const QRectF r = shape.boundingRect();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, light);
    g.setColorAt(1, dark);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(shape);

    // The gloss is a plain rectangle that the clip cuts to the shape. The restore has to come
    // before the outline is drawn, because half of the outline's width lies outside the shape and
    // the clip would remove it.
    p.save();
    p.setClipPath(shape);
    QLinearGradient gloss(r.topLeft(), QPointF(r.left(), r.top() + r.height() * 0.55));
    gloss.setColorAt(0, QColor(255, 255, 255, 150));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(gloss);
    p.drawRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.55));
    p.restore();

    // The outline goes last so that it covers the edges of both fills.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(outline, outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(shape);
}

// A faint drop shadow under a glyph, so it reads on light and dark tool bars.
void shadow(QPainter& p, const QPainterPath& shape, double offset)
{
    // The offset is in device pixels. The save and restore pair keeps the shift from moving what
    // is drawn next.
    p.save();
    p.translate(0, offset);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawPath(shape);
    p.restore();
}

// Each bar takes 36% of the box width, which leaves a gap of 28%. In the 28-unit box of pauseIcon
// that makes bars of about 10 units and a gap of about 8. The bars are separate subpaths of one
// path, so callers can fill and outline them together.
QPainterPath pauseBars(const QRectF& box)
{
    QPainterPath path;
    const double barW = box.width() * 0.36;
    const double radius = box.width() * 0.08;
    path.addRoundedRect(QRectF(box.left(), box.top(), barW, box.height()), radius, radius);
    path.addRoundedRect(QRectF(box.right() - barW, box.top(), barW, box.height()), radius, radius);
    return path;
}

// The constants below fill this by position, so the order light, dark, outline must not change.
struct Palette {
    QColor light, dark, outline;
};
const Palette kGreen{QColor(150, 235, 130), QColor(30, 150, 45), QColor(15, 90, 25)};
const Palette kRed{QColor(255, 140, 125), QColor(200, 35, 35), QColor(120, 15, 15)};
const Palette kYellow{QColor(255, 242, 140), QColor(240, 175, 0), QColor(130, 90, 0)};
const Palette kBlue{QColor(160, 200, 245), QColor(40, 105, 185), QColor(20, 60, 115)};
const Palette kOrange{QColor(255, 200, 120), QColor(230, 120, 20), QColor(125, 60, 5)};

// The shadow must be drawn first, or it would darken the glyph. Both widths go through pen(), so
// at 16 pixels the shadow still drops by a full pixel instead of 0.4.
void drawShape(QPainter& p, const Grid& g, const QPainterPath& shape, const Palette& c)
{
    shadow(p, shape, g.pen(1.2));
    glossyShape(p, shape, c.light, c.dark, c.outline, g.pen(1.6));
}

QImage playIcon(int size)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const Grid g(size);
    // The bounding box of the triangle is centred on x = 27, right of the middle at 24, but its
    // centroid lies at (13 + 13 + 41) / 3 = 22.3, so its weight stays close to the middle.
    QPainterPath tri;
    tri.moveTo(13 * g.s, 7 * g.s);
    tri.lineTo(41 * g.s, 24 * g.s);
    tri.lineTo(13 * g.s, 41 * g.s);
    tri.closeSubpath();
    drawShape(p, g, tri, kGreen);
    return img;
}

QImage pauseIcon(int size, const Palette& c)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const Grid g(size);
    // The box spans 10 to 38 across and 8 to 40 down, so it is centred on the 48-unit grid.
    drawShape(p, g, pauseBars(QRectF(10 * g.s, 8 * g.s, 28 * g.s, 32 * g.s)), c);
    return img;
}

QImage stopIcon(int size)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const Grid g(size);
    QPainterPath sq;
    sq.addRoundedRect(QRectF(9 * g.s, 9 * g.s, 30 * g.s, 30 * g.s), 4 * g.s, 4 * g.s);
    drawShape(p, g, sq, kYellow);
    return img;
}

// A circular arrow (the robot back at a known place) around small pause bars.
QPainterPath loopArrow(const Grid& g)
{
    const QPointF c(24 * g.s, 24 * g.s);
    const double r = 17 * g.s;
    // Qt measures these angles counter-clockwise from three o'clock, so the negative span below
    // runs clockwise. The arc goes from 110 to -180 degrees, ending at nine o'clock and leaving a
    // gap of 70 degrees.
    const double startDeg = 110, spanDeg = 290;
    QPainterPath arc;
    // Without this move the path would start at the origin, and arcTo would join it to the arc
    // with a straight line.
    arc.arcMoveTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), startDeg);
    arc.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), startDeg, -spanDeg);
    QPainterPathStroker stroker;
    stroker.setWidth(5.5 * g.s);
    stroker.setCapStyle(Qt::FlatCap);
    // The stroker turns the centre line into a closed outline that drawShape can fill with a
    // gradient. With a radius of 17 and a width of 5.5, the ring reaches from 14.25 to 19.75
    // units.
    QPainterPath ring = stroker.createStroke(arc);

    // Arrow head at the end of the arc, pointing along the clockwise tangent.
    const double endRad = qDegreesToRadians(startDeg - spanDeg);
    // The sine is subtracted because screen y grows downwards. At -180 degrees the end is (7, 24)
    // in grid units, the tangent points straight up, and the tip of the head lands at (7, 16).
    const QPointF end(c.x() + r * qCos(endRad), c.y() - r * qSin(endRad));
    const QPointF radial(qCos(endRad), -qSin(endRad));
    const QPointF tangent(qSin(endRad), qCos(endRad)); // clockwise in screen coordinates
    const double half = 6.5 * g.s, len = 8 * g.s;
    QPainterPath head;
    head.moveTo(end + radial * half);
    head.lineTo(end + tangent * len);
    head.lineTo(end - radial * half);
    head.closeSubpath();
    // Merging the two shapes removes the edges inside the overlap, which would otherwise show up
    // as outline strokes across the join.
    return ring.united(head).simplified();
}

QImage pauseOnLoopIcon(int size, bool rejected)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const Grid g(size);
    drawShape(p, g, loopArrow(g), rejected ? kOrange : kGreen);
    // The corners of the bars are about 10.3 units from the centre, inside the ring's inner radius
    // of 14.25, so the two shapes do not touch.
    drawShape(p, g, pauseBars(QRectF(17.5 * g.s, 16 * g.s, 13 * g.s, 16 * g.s)), kBlue);
    if (rejected) {
        // A red badge with a white cross: the hypothesis was refused.
        const QRectF badge(29 * g.s, 29 * g.s, 18 * g.s, 18 * g.s);
        QPainterPath disc;
        disc.addEllipse(badge);
        drawShape(p, g, disc, kRed);
        // The margin keeps the cross inside the disc: its strokes run between 34.2 and 41.8 units
        // in both directions.
        const double m = 5.2 * g.s;
        p.setPen(QPen(Qt::white, g.pen(2.6), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(badge.topLeft() + QPointF(m, m), badge.bottomRight() - QPointF(m, m));
        p.drawLine(badge.topRight() + QPointF(-m, m), badge.bottomLeft() + QPointF(m, -m));
    }
    return img;
}

QImage plotIcon(int size)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const Grid g(size);
    // A one-pixel line centred on a whole coordinate would be smeared over two pixels by
    // antialiasing. At 16 pixels the vertical axis sits at 9 / 3 + 0.5 = 3.5 and fills exactly
    // column 3.
    const double half = size <= 16 ? 0.5 : 0.0; // pixel centres for one-pixel lines
    // The size shrinks by 2 * half, so the right and bottom edges move inwards as the left and top
    // edges do. At 16 pixels the sides lie at 1.5 and 14.5.
    const QRectF panel(3 * g.s + half, 5 * g.s + half, 42 * g.s - 2 * half, 38 * g.s - 2 * half);
    QLinearGradient bg(panel.topLeft(), panel.bottomLeft());
    bg.setColorAt(0, QColor(255, 255, 255));
    bg.setColorAt(1, QColor(222, 228, 236));
    p.setPen(QPen(QColor(90, 100, 115), g.pen(1.5)));
    p.setBrush(bg);
    p.drawRoundedRect(panel, 3 * g.s, 3 * g.s);

    // Grid, then axes, then two curves.
    if (size > 16) {
        p.setPen(QPen(QColor(200, 208, 220), g.pen(1)));
        for (int i = 1; i <= 3; ++i)
            p.drawLine(QPointF(10 * g.s, (36 - 6 * i) * g.s), QPointF(41 * g.s, (36 - 6 * i) * g.s));
    }
    p.setPen(QPen(QColor(60, 65, 75), g.pen(1.6), Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(9 * g.s + half, 10 * g.s), QPointF(9 * g.s + half, 37 * g.s + half));
    p.drawLine(QPointF(9 * g.s + half, 37 * g.s + half), QPointF(42 * g.s, 37 * g.s + half));

    const QPointF second[] = {{11, 30}, {18, 31}, {24, 26}, {30, 27}, {36, 22}, {41, 23}};
    const QPointF first[] = {{11, 33}, {17, 24}, {23, 28}, {29, 15}, {35, 20}, {41, 11}};
    // The points are in grid units and scaled here. n must not exceed the length of the array, and
    // at least one point is needed because the path starts at pts[0].
    auto curve = [&](const QPointF* pts, int n, const QColor& color, double width) {
        QPainterPath path(pts[0] * g.s);
        for (int i = 1; i < n; ++i)
            path.lineTo(pts[i] * g.s);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(color, g.pen(width), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    };
    // This curve is drawn before the other, so the thicker blue one stays on top where they cross.
    if (size > 16)
        curve(second, 6, QColor(225, 120, 30), 2.2);
    curve(first, 6, QColor(30, 95, 200), 3.2);
    return img;
}

// The product logo: a tile with a robot's trajectory that comes back to a
// place it has already seen, marked where the loop closes.
QImage productLogo(int size)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Everything below is laid out in a 256-unit square, whatever the size of the image.
    p.scale(size / 256.0, size / 256.0);
    // Used as a lower limit for outline widths: at 16 pixels one device pixel is 16 units, so the
    // nominal width of 3 would almost vanish. At 256 pixels the nominal width applies.
    const double minPx = 256.0 / size; // one device pixel in logo units
    const bool tiny = size <= 32;

    // The larger tile uses nearly the whole canvas at small sizes. The smaller one leaves 10 units
    // around it, enough for the shadow, which is shifted down by 5.
    const QRectF tile = tiny ? QRectF(4, 4, 248, 248) : QRectF(10, 10, 236, 236);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 48, 48);
    QLinearGradient bg(tile.topLeft(), tile.bottomRight());
    bg.setColorAt(0, QColor(40, 120, 200));
    bg.setColorAt(1, QColor(10, 40, 90));
    if (!tiny) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawPath(tilePath.translated(0, 5));
    }
    p.setPen(QPen(QColor(8, 30, 70), qMax(3.0, minPx)));
    p.setBrush(bg);
    p.drawPath(tilePath);
    if (!tiny) {
        // The sheen is painted as a full rectangle, so the clip is needed to keep it out of the
        // rounded corners.
        p.save();
        p.setClipPath(tilePath);
        QRadialGradient sheen(QPointF(80, 40), 200);
        sheen.setColorAt(0, QColor(255, 255, 255, 70));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(sheen);
        p.drawRect(tile);
        p.restore();
    }

    // The first curve ends here, the second leaves from here, and the third comes back to a point
    // 6 right and 8 down, close enough for the marker drawn later to cover the meeting point.
    const QPointF closure(132, 126);
    QPainterPath track(QPointF(52, 206));
    track.cubicTo(QPointF(82, 186), QPointF(112, 160), closure);
    track.cubicTo(QPointF(160, 78), QPointF(218, 62), QPointF(208, 118));
    track.cubicTo(QPointF(200, 166), QPointF(150, 170), closure + QPointF(6, 8));

    // At 32 pixels a width of 18 units would give a line of 2.25 pixels, while 30 gives 3.75.
    const double trackWidth = tiny ? 30 : 18;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 235), trackWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(track);

    if (!tiny) {
        // Past poses along the way.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 90, 160));
        // The values are fractions of the whole path, all three curves together, and must stay
        // between 0 and 1.
        for (qreal t : {0.08, 0.22, 0.45, 0.6, 0.75, 0.88})
            p.drawEllipse(track.pointAtPercent(t), 4.5, 4.5);
    }

    const double markR = tiny ? 30 : 24;
    // The glow fades to zero alpha at exactly the radius of the ellipse it fills, so no rim is
    // visible.
    QRadialGradient glow(closure, markR * 2);
    glow.setColorAt(0, QColor(255, 170, 40, 160));
    glow.setColorAt(1, QColor(255, 170, 40, 0));
    p.setPen(Qt::NoPen);
    if (!tiny) {
        p.setBrush(glow);
        p.drawEllipse(closure, markR * 2, markR * 2);
    }
    // The gradient's centre is moved up and left by a third of the radius, which makes the disc
    // look lit from that side.
    QRadialGradient mark(closure - QPointF(markR / 3, markR / 3), markR * 1.3);
    mark.setColorAt(0, QColor(255, 220, 120));
    mark.setColorAt(1, QColor(235, 110, 10));
    p.setBrush(mark);
    p.setPen(QPen(QColor(120, 50, 0), qMax(3.0, minPx)));
    p.drawEllipse(closure, markR, markR);
    return img;
}

// The laboratory logo: an emblem and the word mark, on white or transparent.
QImage labLogo(int w, int h, bool opaque)
{
    QImage img = canvas(w, h);
    if (opaque)
        img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The two axes are scaled separately, so the sides should keep roughly the 600 to 161 ratio.
    // For 225 by 61 the factors are 0.375 and 0.379, too close for the distortion to show.
    p.scale(w / 600.0, h / 161.0);

    // Emblem: a hexagon holding three arcs of a sensor's field of view.
    const QPointF c(80, 80.5);
    QPolygonF hex;
    for (int i = 0; i < 6; ++i) {
        // Starting at 30 degrees puts corners at the very top and bottom. They lie at 80.5 - 62 =
        // 18.5 and 80.5 + 62 = 142.5, which is why the gradient runs from 18 to 143.
        const double a = qDegreesToRadians(60.0 * i + 30);
        hex << QPointF(c.x() + 62 * qCos(a), c.y() + 62 * qSin(a));
    }
    QLinearGradient hexFill(QPointF(0, 18), QPointF(0, 143));
    hexFill.setColorAt(0, QColor(70, 80, 95));
    hexFill.setColorAt(1, QColor(25, 30, 40));
    p.setPen(QPen(QColor(15, 20, 28), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(hexFill);
    p.drawPolygon(hex);
    p.setBrush(Qt::NoBrush);
    const QColor arcColors[] = {QColor(255, 170, 40), QColor(120, 190, 255), QColor(235, 240, 248)};
    for (int i = 0; i < 3; ++i) {
        // The radii are 16, 29 and 42. The arcs share a centre 30 units left of the hexagon's
        // middle, where the dot is drawn afterwards.
        const double r = 16 + 13 * i;
        p.setPen(QPen(arcColors[i], 7, Qt::SolidLine, Qt::RoundCap));
        // drawArc takes sixteenths of a degree, hence the factor 16: the arc opens to the right,
        // from -50 to +50 degrees.
        p.drawArc(QRectF(c.x() - 30 - r, c.y() - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 170, 40));
    p.drawEllipse(QPointF(c.x() - 30, c.y()), 7, 7);

    // If this font is not installed, Qt substitutes another one and the letter widths change,
    // while the positions below and the ruled line stay fixed.
    QFont word("DejaVu Sans");
    word.setBold(true);
    word.setPixelSize(78);
    word.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    QPainterPath text;
    // The point is the left end of the baseline, not the top corner. The text is filled as a path,
    // and the NoPen set for the dot is still in force here, so the letters get no outline.
    text.addText(QPointF(170, 98), word, QStringLiteral("BRENNIC"));
    p.setBrush(QColor(30, 38, 52));
    p.drawPath(text);

    QFont sub("DejaVu Sans");
    sub.setPixelSize(24);
    sub.setLetterSpacing(QFont::AbsoluteSpacing, 9.5);
    QPainterPath subText;
    subText.addText(QPointF(174, 136), sub, QStringLiteral("LABORATORY"));
    p.setBrush(QColor(110, 120, 135));
    p.drawPath(subText);
    p.setPen(QPen(QColor(255, 170, 40), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(174, 112), QPointF(560, 112));
    return img;
}

// Grey noise smeared along x: the grain of brushed steel.
QImage brushedMetal(int w, int h, quint32 seed, int base)
{
    // The generator is seeded explicitly, so the same arguments give the same texture on each run.
    // The order of draws matters too: first all the noise, then one value per row. An extra draw
    // in between would change the picture.
    QRandomGenerator rng(seed);
    std::vector<float> noise(size_t(w) * h);
    for (float& v : noise)
        v = float(rng.generateDouble() - 0.5);
    QImage img(w, h, QImage::Format_RGB32);
    const int radius = 24;
    for (int y = 0; y < h; ++y) {
        const float rowTone = float(rng.generateDouble() - 0.5) * 10.0f;
        // The blur is a running sum over 49 samples, from 24 left to 24 right of x. Indices wrap
        // round at the row ends, so the window is always full. Adding w only once before the
        // modulo means that w must be at least 24, or an index would turn negative.
        float sum = 0;
        for (int k = -radius; k <= radius; ++k)
            sum += noise[size_t(y) * w + ((k + w) % w)];
        for (int x = 0; x < w; ++x) {
            // Averaging 49 independent samples shrinks their spread about sevenfold, so the mean
            // is multiplied by 90 to be visible. The pixel's own noise, scaled by 10, keeps some
            // fine grain.
            const float grain = sum / (2 * radius + 1) * 90.0f + noise[size_t(y) * w + x] * 10.0f;
            // A broad diagonal sheen.
            const float sheen = 30.0f * float(qCos((x * 0.8 + y) / double(w + h) * 2 * M_PI * 1.2));
            const int v = qBound(0, int(base + rowTone + grain + sheen), 255);
            // The small lift in blue gives the grey a cool tint, and the cap keeps it within a
            // byte.
            img.setPixel(x, y, qRgb(v, v, qMin(255, v + 4)));
            // Moves the window one pixel right for the next x: the sample at x + 25 enters and the
            // one at x - 24 leaves. This must follow the use of sum above.
            sum += noise[size_t(y) * w + ((x + radius + 1) % w)] - noise[size_t(y) * w + ((x - radius + w) % w)];
        }
    }
    return img;
}

QImage metalTexture()
{
    return brushedMetal(512, 384, 7280826, 150);
}

// Perforated steel: diamond holes in a staggered grid with bevelled edges.
QImage grilleTexture()
{
    QImage img = brushedMetal(159, 83, 9280154, 135);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double step = 12, r = 4.6;
    // Rows are half a step apart. Both loops run past the image borders, so holes that are cut by
    // an edge are still drawn.
    for (int row = -1; row * step / 2 < 83 + step; ++row) {
        for (int col = -1; col * step < 159 + step; ++col) {
            // Odd rows move right by half a step; row -1 counts as odd because -1 % 2 is -1, which
            // is not zero. Nearest holes are 6 pixels apart on both axes, leaving about 2 pixels
            // of steel between them.
            const QPointF c(col * step + (row % 2 ? step / 2 : 0), row * step / 2);
            QPolygonF d;
            d << QPointF(c.x(), c.y() - r) << QPointF(c.x() + r, c.y()) << QPointF(c.x(), c.y() + r)
              << QPointF(c.x() - r, c.y());
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 90)); // lit lower rim
            // Drawn before the hole and 1.2 pixels lower, so that only a thin strip stays visible
            // along the lower edges.
            p.drawPolygon(d.translated(0, 1.2));
            QLinearGradient hole(c - QPointF(0, r), c + QPointF(0, r));
            hole.setColorAt(0, QColor(10, 10, 12));
            hole.setColorAt(1, QColor(45, 45, 50));
            p.setBrush(hole);
            p.drawPolygon(d);
        }
    }
    return img;
}

// Pass alpha as false only for opaque pictures, since the RGB32 conversion discards transparency.
// The encoder is chosen by format, not by the file extension, and the quality setting depends on
// the exact lower-case spelling "jpg".
bool save(const QImage& img, const QString& path, const char* format, bool alpha)
{
    const QImage out = alpha ? img.convertToFormat(QImage::Format_ARGB32) : img.convertToFormat(QImage::Format_RGB32);
    QImageWriter w(path, format);
    if (qstrcmp(format, "jpg") == 0)
        w.setQuality(92);
    if (!w.write(out)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(w.errorString()));
        return false;
    }
    return true;
}

// The entries point into images, which is this function's own copy of the list. The loop takes
// references for that reason: a copied element would be gone before writeIco reads it. The list
// must not be changed once the pointers are taken.
bool saveIco(const QString& path, QList<QPair<QImage, int>> images)
{
    QList<IcoEntry> entries;
    for (auto& e : images)
        entries.append({&e.first, e.second});
    if (!writeIco(path, entries)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

// Returns 0 on success, 1 when the directory or an output file cannot be written, and 2 for a
// wrong argument count.
int main(int argc, char** argv)
{
    // Has to exist before text is laid out with QFont. It also removes the options Qt recognises
    // from argc and argv, so the count is checked afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath creates missing parent directories as well.
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };

    // With &= the right side is evaluated even when ok is already false, so one failed file does
    // not stop the others from being written.
    bool ok = true;
    ok &= save(labLogo(225, 61, false), at("BrennicSmall.png"), "png", true);
    ok &= save(labLogo(600, 161, true), at("Brennic.png"), "png", false);
    ok &= save(grilleTexture(), at("crosshatch_metal_grille_9280154_150.JPG"), "jpg", false);
    ok &= save(metalTexture(), at("metal_7280826_512.jpg"), "jpg", false);
    ok &= save(playIcon(48), at("Play1Normal.png"), "png", true);
    ok &= save(pauseIcon(48, kRed), at("PauseNormalRed.png"), "png", true);
    ok &= save(pauseIcon(48, kBlue), at("PauseNormal.png"), "png", true);
    ok &= save(stopIcon(48), at("Stop1NormalYellow.png"), "png", true);
    ok &= save(plotIcon(16), at("Plot16.png"), "png", true);
    ok &= save(plotIcon(48), at("Plot48.png"), "png", true);
    ok &= save(productLogo(256), at("Zelmar.png"), "png", true);
    ok &= saveIco(at("Pause.ico"), {{pauseIcon(48, kBlue), 32}});
    ok &= saveIco(at("PauseOnLoop.ico"), {{pauseOnLoopIcon(48, false), 32}});
    ok &= saveIco(at("PauseLoopRejected.ico"), {{pauseOnLoopIcon(48, true), 32}});
    // Each size is drawn afresh instead of being scaled down, so the 16 and 32 pixel entries get
    // the simplified form of the logo.
    ok &= saveIco(at("Zelmar.ico"), {{productLogo(16), 8},
                                     {productLogo(32), 8},
                                     {productLogo(48), 8},
                                     {productLogo(16), 32},
                                     {productLogo(32), 32},
                                     {productLogo(48), 32},
                                     {productLogo(256), 32}});

    // Contact sheet at 16 and 48 pixels, for looking at the set as a whole.
    if (qEnvironmentVariableIsSet("ZELMAR_ICON_SHEET")) {
        // The list holds plain function pointers. Lambdas convert to them only while they capture
        // nothing.
        const QList<QImage (*)(int)> glyphs = {
            playIcon,
            [](int s) { return pauseIcon(s, kRed); },
            stopIcon,
            [](int s) { return pauseIcon(s, kBlue); },
            [](int s) { return pauseOnLoopIcon(s, false); },
            [](int s) { return pauseOnLoopIcon(s, true); },
            plotIcon,
            productLogo,
        };
        // Each glyph has a column 60 pixels wide, so eight of them give 8 * 60 + 10 = 490 pixels.
        QImage sheet(glyphs.size() * 60 + 10, 210, QImage::Format_RGB32);
        sheet.fill(QColor(239, 239, 239));
        QPainter p(&sheet);
        // A dark band from y = 100 to 150 shows the small icons as they look on a dark tool bar.
        // The row at y = 117 is centred in it, with 17 pixels above and below.
        p.fillRect(0, 100, sheet.width(), 50, QColor(60, 63, 65));
        for (int i = 0; i < glyphs.size(); ++i) {
            p.drawImage(10 + 60 * i, 10, glyphs[i](48));
            // The offset 26 is 10 + (48 - 16) / 2, which centres the small icon under the large
            // one.
            p.drawImage(26 + 60 * i, 70, glyphs[i](16));
            p.drawImage(26 + 60 * i, 117, glyphs[i](16));
            // The 16-pixel version magnified, pixel by pixel.
            p.drawImage(QRect(10 + 60 * i, 155, 48, 48), glyphs[i](16));
        }
        // Painting is finished explicitly before the sheet is saved.
        p.end();
        // The variable's value is the output file name, and its suffix selects the format. The
        // textures append to the full name, so sheet.png is joined by sheet.png.metal.png.
        const QString sheetName = qEnvironmentVariable("ZELMAR_ICON_SHEET");
        sheet.save(sheetName);
        // The textures as PNG beside the sheet, for viewers without JPEG.
        QImage(at("metal_7280826_512.jpg")).save(sheetName + ".metal.png");
        // Both textures are read back from the files written above, so they show the effect of
        // JPEG compression. This one is doubled from 159 by 83.
        QImage(at("crosshatch_metal_grille_9280154_150.JPG")).scaled(318, 166).save(sheetName + ".grille.png");
    }
    return ok ? 0 : 1;
}
