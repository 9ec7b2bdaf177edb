/*
 * Paints the fixed bitmaps of the interface's controls with QPainter. Each function returns a new
 * QImage of the requested size, most of them on an opaque RGB canvas prefilled with the colour the
 * control sits on, so corners outside a rounded face show that colour. scrollThumb and
 * sliderHandle start from a transparent image instead. The State argument picks each control's
 * colours for Normal, Down and Disabled, and the raised buttons share paintFace for their body.
 * Glyphs come from demoGlyphs::draw and fonts and palette colours from demoStyle; no state is kept
 * between calls.
 */
#include "tools/demo/demoWidgetPainter.h"

#include "tools/demo/demoStyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace style = demoStyle;

namespace {

using State = demoWidgetPainter::State;

// Format_RGB32 has no alpha, so the ground colour fills whatever the face leaves uncovered.
QImage canvas(QSize size, const QColor& ground) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(ground);
    return image;
}

// Called by each antialiased painter; stepButton and zoomSliderBackground skip it and keep hard
// pixel edges.
void beginPainting(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// The face of a raised button: light and slightly domed when up, dark and
// sunken when down, flat and faded when disabled. Returns the ink colour of
// the glyph or text on it.
QColor paintFace(QPainter& p, const QRectF& rect, double radius, State state) {
    // The gradient runs from the top of the face to its bottom; each state sets its stops, border
    // and ink below.
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    QColor border;
    QColor ink;
    switch (state) {
    case State::Normal:
        gradient.setColorAt(0, QColor(252, 253, 255));
        gradient.setColorAt(0.55, QColor(226, 233, 244));
        gradient.setColorAt(1, QColor(200, 213, 234));
        border = QColor(62, 86, 138);
        ink = style::kDarkBlue;
        break;
    case State::Down:
        gradient.setColorAt(0, QColor(6, 24, 68));
        gradient.setColorAt(0.35, style::kDarkBlue);
        gradient.setColorAt(1, QColor(26, 62, 134));
        border = QColor(4, 18, 52);
        ink = style::kYellow;
        break;
    case State::Disabled:
        gradient.setColorAt(0, QColor(214, 222, 236));
        gradient.setColorAt(1, QColor(202, 212, 230));
        border = QColor(156, 172, 200);
        ink = QColor(146, 162, 192);
        break;
    }
    p.setPen(QPen(border, 1));
    p.setBrush(gradient);
    p.drawRoundedRect(rect, radius, radius);
    if (state == State::Normal) {
        // A thin highlight under the top edge gives the face its relief.
        p.setPen(QPen(QColor(255, 255, 255, 200), 1));
        p.drawLine(QPointF(rect.left() + radius, rect.top() + 1.5),
                   QPointF(rect.right() - radius, rect.top() + 1.5));
    } else if (state == State::Down) {
        // A dark line under the top edge, in place of the highlight, makes the pressed face look
        // sunken; disabled faces get neither line.
        p.setPen(QPen(QColor(0, 0, 0, 90), 1));
        p.drawLine(QPointF(rect.left() + radius, rect.top() + 1.5),
                   QPointF(rect.right() - radius, rect.top() + 1.5));
    }
    return ink;
}

// Inset by half a pixel so a 1-px pen is centred on pixels. A 24×20 image gives (0.5, 0.5, 23,
// 19), and the stroke fills the outermost pixels.
QRectF faceRect(QSize size) {
    return QRectF(0.5, 0.5, size.width() - 1, size.height() - 1);
}

// Three points given as fractions of the box: a short stroke down to the lower middle, then a long
// one up to the upper right.
QPainterPath checkMark(const QRectF& box) {
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.18, box.top() + box.height() * 0.52);
    path.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.76);
    path.lineTo(box.left() + box.width() * 0.84, box.top() + box.height() * 0.24);
    return path;
}

} // namespace

QImage demoWidgetPainter::toolButton(QSize size, demoGlyph glyph, State state,
                                     const QColor& ground) {
    QImage image = canvas(size, ground);
    QPainter p(&image);
    beginPainting(p);
    const QColor ink = paintFace(p, faceRect(size), 5, state);
    // The glyph square keeps 3 px above and below and 5 px at each side, whichever is tighter.
    // Example 32×24: min(18, 22) = 18, and the box lies at (7, 3).
    const double side = std::min(size.height() - 6, size.width() - 10);
    const QRectF box(size.width() / 2.0 - side / 2,
                     size.height() / 2.0 - side / 2 + (state == State::Down ? 0.5 : 0), side, side);
    demoGlyphs::draw(p, glyph, box, ink);
    return image;
}

QImage demoWidgetPainter::labelButton(QSize size, demoGlyph glyph, const QString& label,
                                      State state, const QColor& ground) {
    QImage image = canvas(size, ground);
    QPainter p(&image);
    beginPainting(p);
    const QColor ink = paintFace(p, faceRect(size), 4, state);
    // Example: a height of 20 gives a 16-px glyph from x 4 to 20, and the text starts at x 22 and
    // ends 2 px short of the right edge.
    const double side = size.height() - 4;
    demoGlyphs::draw(p, glyph, QRectF(4, 2, side, side), ink);
    p.setFont(style::font(10, QFont::Bold));
    p.setPen(ink);
    p.drawText(QRectF(side + 6, 0, size.width() - side - 8, size.height()),
               Qt::AlignVCenter | Qt::AlignLeft, label);
    return image;
}

QImage demoWidgetPainter::textPill(QSize size, const QString& text, State state,
                                   const QColor& ground) {
    QImage image = canvas(size, ground);
    QPainter p(&image);
    beginPainting(p);
    const QRectF rect = faceRect(size);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    QColor ink;
    switch (state) {
    case State::Normal:
        gradient.setColorAt(0, QColor(30, 68, 142));
        gradient.setColorAt(1, style::kDarkBlue);
        ink = style::kYellow;
        break;
    // Down inverts Normal: a yellow face with dark blue text.
    case State::Down:
        gradient.setColorAt(0, QColor(236, 208, 96));
        gradient.setColorAt(1, style::kYellow);
        ink = style::kDarkBlue;
        break;
    case State::Disabled:
        gradient.setColorAt(0, QColor(150, 166, 196));
        gradient.setColorAt(1, QColor(138, 154, 186));
        ink = QColor(206, 215, 232);
        break;
    }
    p.setPen(QPen(state == State::Disabled ? QColor(124, 140, 172) : QColor(4, 18, 52), 1));
    p.setBrush(gradient);
    // A radius of half the height makes both ends semicircles.
    p.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    p.setFont(style::font(12, QFont::Black));
    p.setPen(ink);
    p.drawText(rect.translated(0, -0.5), Qt::AlignCenter, text);
    return image;
}

QImage demoWidgetPainter::stepButton(QSize size, bool plus, State state, const QColor& ground) {
    QImage image = canvas(size, ground);
    QPainter p(&image);
    const bool enabled = state != State::Disabled;
    p.setPen(enabled ? style::kDarkBlue : QColor(146, 162, 192));
    p.setBrush(enabled ? style::kWhite : QColor(214, 222, 236));
    // Without antialiasing, a 1-px pen on a rect one pixel narrower and shorter than the image
    // outlines its outermost pixels.
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    // Crisp one-pixel strokes: at this size antialiasing only blurs.
    const int cx = (size.width() - 1) / 2;
    // Example 11×11: cx = cy = 5. The bar of the minus sign covers rows 5 and 6 from x 2, 7 px
    // wide; the bar of the plus sign covers columns 5 and 6, rows 3 to 8.
    const int cy = (size.height() - 1) / 2;
    const QColor ink = enabled ? style::kDarkBlue : QColor(146, 162, 192);
    p.fillRect(2, cy, size.width() - 4, 2, ink);
    if (plus)
        p.fillRect(cx, cy - 3 + 1, 2, 6, ink);
    return image;
}

// Always on the bar grey and always labelled Schließen; only Disabled changes the colours, so Down
// looks like Normal.
QImage demoWidgetPainter::closeButton(QSize size, State state) {
    QImage image = canvas(size, style::kBarGrey);
    QPainter p(&image);
    beginPainting(p);
    const bool enabled = state != State::Disabled;
    const QRectF rect = faceRect(size);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, enabled ? QColor(246, 246, 246) : QColor(120, 120, 120));
    gradient.setColorAt(1, enabled ? QColor(210, 210, 210) : QColor(104, 104, 104));
    p.setPen(QPen(enabled ? QColor(30, 30, 30) : QColor(90, 90, 90), 1));
    p.setBrush(gradient);
    p.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    const QColor ink = enabled ? style::kBrown : QColor(160, 160, 160);
    // The glyph square is 6 px shorter than the height and starts at x 8; the text begins 2 px
    // after it.
    const double side = size.height() - 6;
    demoGlyphs::draw(p, demoGlyph::Close, QRectF(8, 3, side, side), ink);
    p.setFont(style::font(11, QFont::Bold));
    p.setPen(ink);
    p.drawText(QRectF(side + 10, 0, size.width() - side - 14, size.height()),
               Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Schließen"));
    return image;
}

QImage demoWidgetPainter::checkBox(int side, bool checked, bool enabled, const QColor& ground,
                                   const QColor& frame) {
    QImage image = canvas(QSize(side, side), ground);
    QPainter p(&image);
    beginPainting(p);
    // Inset by 1.5 so the 1-px frame lies on whole pixels one pixel in from the edge.
    const QRectF box(1.5, 1.5, side - 3, side - 3);
    p.setPen(QPen(enabled ? frame : QColor(150, 150, 150), 1));
    // Checked boxes fill yellow; disabled ones are grey whether checked or not.
    p.setBrush(enabled ? (checked ? style::kYellow : style::kWhite) : QColor(200, 200, 200));
    p.drawRoundedRect(box, 2.5, 2.5);
    if (checked) {
        // The stroke scales with the box: a side of 14 gives a 2-px stroke.
        p.setPen(QPen(enabled ? style::kDarkBlue : QColor(140, 140, 140), side / 7.0, Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(checkMark(box.adjusted(1, 1, -1, -1)));
    }
    return image;
}

QImage demoWidgetPainter::radioButton(int side, bool checked, bool enabled, const QColor& ground) {
    QImage image = canvas(QSize(side, side), ground);
    QPainter p(&image);
    beginPainting(p);
    const QPointF centre(side / 2.0, side / 2.0);
    // Example: a side of 16 gives a radius of 6.5 and a dot radius of 3.25.
    const double radius = side / 2.0 - 1.5;
    // The bright centre sits up and to the left by a third of the radius, and the gradient reaches
    // 1.6 radii, so the well darkens towards the lower right.
    QRadialGradient well(centre - QPointF(radius / 3, radius / 3), radius * 1.6);
    well.setColorAt(0, enabled ? style::kWhite : QColor(240, 228, 180));
    well.setColorAt(1, enabled ? QColor(224, 230, 240) : QColor(226, 210, 150));
    p.setPen(QPen(enabled ? style::kBrown : QColor(190, 170, 100), 1));
    p.setBrush(well);
    p.drawEllipse(centre, radius, radius);
    if (checked) {
        QRadialGradient dot(centre - QPointF(1, 1), radius * 0.7);
        dot.setColorAt(0, enabled ? QColor(60, 100, 180) : QColor(200, 180, 110));
        dot.setColorAt(1, enabled ? style::kDarkBlue : QColor(180, 160, 90));
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(centre, radius * 0.5, radius * 0.5);
    }
    return image;
}

QImage demoWidgetPainter::scrollArrow(int side, bool up, State state) {
    // The arrow sits on the bar's dark blue, and its face leaves a 1-px margin all round.
    QImage image = canvas(QSize(side, side), style::kDarkBlue);
    QPainter p(&image);
    beginPainting(p);
    // Down is lighter than Normal, and Disabled is darker.
    const QColor face = state == State::Normal ? QColor(40, 72, 140)
                        : state == State::Down ? QColor(60, 96, 168)
                                               : QColor(24, 48, 104);
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawRoundedRect(QRectF(1, 1, side - 2, side - 2), 3, 3);
    const QColor ink = state == State::Normal ? style::kLightBlue
                       : state == State::Down ? style::kYellow
                                              : QColor(70, 94, 146);
    demoGlyphs::draw(p, up ? demoGlyph::ArrowUp : demoGlyph::ArrowDown,
                     QRectF(1, 1, side - 2, side - 2), ink);
    return image;
}

QImage demoWidgetPainter::scrollThumb(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    beginPainting(p);
    const QRectF rect(0.5, 0.5, size.width() - 1, size.height() - 1);
    // The shading runs across the thumb's width, from left to right.
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    gradient.setColorAt(0, QColor(226, 234, 246));
    gradient.setColorAt(1, style::kLightBlue);
    p.setPen(QPen(QColor(4, 18, 52), 1));
    p.setBrush(gradient);
    p.drawRoundedRect(rect, 3, 3);
    p.setPen(QPen(style::kDarkBlue, 1));
    // Three grip lines, at the middle and 3 px above and below it, each ending 3 px short of the
    // sides.
    for (int i = -1; i <= 1; ++i) {
        const double y = size.height() / 2.0 + i * 3;
        p.drawLine(QPointF(3, y), QPointF(size.width() - 3, y));
    }
    return image;
}

QImage demoWidgetPainter::sliderHandle(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    beginPainting(p);
    const double w = size.width();
    const double h = size.height();
    // A pointer that stands on the track: flat top, point at the bottom.
    QPainterPath shape;
    // The top corners are rounded with 1.5-px quadratic curves; the sides run down to 6 px above
    // the bottom and meet at the point in the middle.
    shape.moveTo(1, 2);
    shape.quadTo(1, 0.5, 2.5, 0.5);
    shape.lineTo(w - 2.5, 0.5);
    shape.quadTo(w - 1, 0.5, w - 1, 2);
    shape.lineTo(w - 1, h - 6);
    shape.lineTo(w / 2, h - 0.5);
    shape.lineTo(1, h - 6);
    shape.closeSubpath();
    QLinearGradient gradient(0, 0, w, 0);
    gradient.setColorAt(0, QColor(255, 240, 180));
    gradient.setColorAt(1, QColor(226, 196, 86));
    p.setPen(QPen(QColor(4, 18, 52), 1));
    p.setBrush(gradient);
    p.drawPath(shape);
    p.setPen(QPen(QColor(120, 96, 30), 1));
    for (double x : {w / 2 - 2, w / 2 + 2})
        p.drawLine(QPointF(x, 4), QPointF(x, h - 9));
    return image;
}

QImage demoWidgetPainter::windRose(int side) {
    QImage image = canvas(QSize(side, side), style::kYellow);
    QPainter p(&image);
    beginPainting(p);
    // Drawing from here on is centred on the origin; r leaves a 1-px margin.
    p.translate(side / 2.0, side / 2.0);
    const double r = side / 2.0 - 1;
    p.setPen(QPen(style::kBrown, 1));
    p.setBrush(QColor(255, 244, 196));
    // The outer disc is filled at 0.86 r, and the inner circle at 0.72 r is only outlined.
    p.drawEllipse(QPointF(0, 0), r * 0.86, r * 0.86);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, 0), r * 0.72, r * 0.72);
    // Eight points: long ones to the four directions, short ones between;
    // each point has a dark and a light half, as on old compass roses.
    for (int i = 0; i < 8; ++i) {
        // save and restore keep each rotation from adding to the next. With i = 0 the point faces
        // up, since negative y is up, and each step turns 45 degrees clockwise.
        p.save();
        p.rotate(i * 45.0);
        // Even i give the four directions at full radius, odd i the diagonals at 0.62 r.
        const double length = i % 2 == 0 ? r : r * 0.62;
        const double width = i % 2 == 0 ? r * 0.2 : r * 0.14;
        // Both halves share the axis from the centre to the tip; the dark one lies to its right
        // and the light one to its left.
        QPolygonF dark({{0, 0}, {0, -length}, {width, -width}});
        QPolygonF light({{0, 0}, {0, -length}, {-width, -width}});
        p.setPen(QPen(style::kDarkBlue, 0.8));
        p.setBrush(i % 2 == 0 ? style::kDarkBlue : QColor(78, 100, 150));
        p.drawPolygon(dark);
        p.setBrush(i % 2 == 0 ? style::kLightBlue : QColor(230, 236, 246));
        p.drawPolygon(light);
        p.restore();
    }
    p.setPen(QPen(style::kDarkBlue, 1));
    p.setBrush(style::kYellow);
    // A small yellow hub covers the place where the points meet.
    p.drawEllipse(QPointF(0, 0), r * 0.09, r * 0.09);
    return image;
}

QImage demoWidgetPainter::directionButton(int side, const QString& letter, State state) {
    QImage image = canvas(QSize(side, side), style::kYellow);
    QPainter p(&image);
    beginPainting(p);
    const QPointF centre(side / 2.0, side / 2.0);
    const double r = side / 2.0 - 1;
    QColor ink;
    // Down draws the sun; Normal and Disabled draw a disc of 0.8 r instead.
    if (state == State::Down) {
        // The light comes from here: a sun with rays.
        p.setPen(QPen(QColor(214, 120, 20), 1.6, Qt::SolidLine, Qt::RoundCap));
        // Twelve rays 30 degrees apart, each from 0.74 r out to the rim.
        for (int i = 0; i < 12; ++i) {
            const double a = i * std::numbers::pi / 6;
            p.drawLine(centre + QPointF(std::cos(a), std::sin(a)) * (r * 0.74),
                       centre + QPointF(std::cos(a), std::sin(a)) * r);
        }
        QRadialGradient sun(centre - QPointF(2, 2), r * 0.8);
        sun.setColorAt(0, QColor(255, 214, 90));
        sun.setColorAt(1, QColor(236, 146, 26));
        p.setPen(QPen(QColor(160, 80, 10), 1));
        p.setBrush(sun);
        p.drawEllipse(centre, r * 0.64, r * 0.64);
        ink = style::kDarkBlue;
    } else {
        // Enabled here means Normal, since Down was handled above.
        const bool enabled = state == State::Normal;
        QRadialGradient face(centre - QPointF(2, 2), r * 1.2);
        face.setColorAt(0, enabled ? QColor(40, 78, 150) : QColor(244, 230, 170));
        face.setColorAt(1, enabled ? style::kDarkBlue : QColor(230, 210, 140));
        p.setPen(QPen(enabled ? QColor(4, 18, 52) : QColor(196, 176, 106), 1));
        p.setBrush(face);
        p.drawEllipse(centre, r * 0.8, r * 0.8);
        ink = enabled ? style::kWhite : QColor(196, 176, 106);
    }
    // The letter size follows the button: a side of 24 gives a size of 11.
    p.setFont(style::font(int(side * 0.46), QFont::Bold));
    p.setPen(ink);
    p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, letter);
    return image;
}

QImage demoWidgetPainter::searchControlBackground(QSize size) {
    QImage image = canvas(size, style::kWhite);
    QPainter p(&image);
    beginPainting(p);
    const double w = size.width();
    const double h = size.height();
    // A card with rounded right corners, like the panels below it.
    QPainterPath card;
    // A rounded rect plus a plain rect over its left half squares off the left corners. simplified
    // merges them into one outline; otherwise the default odd-even fill would leave their overlap
    // empty.
    card.addRoundedRect(QRectF(0, 0, w, h), 12, 12);
    card.addRect(QRectF(0, 0, w / 2, h));
    card = card.simplified();
    QLinearGradient body(0, 0, 0, h);
    body.setColorAt(0, QColor(226, 233, 245));
    body.setColorAt(0.33, QColor(204, 216, 236));
    // The neighbouring stops at 0.33 and 0.34 make a hard break between the paler top third and
    // the body.
    body.setColorAt(0.34, style::kLightBlue);
    body.setColorAt(1, QColor(166, 184, 214));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawPath(card);
    // A faint magnifier behind the title line.
    QColor watermark = style::kDarkBlue;
    watermark.setAlpha(40);
    // An alpha of 40 out of 255 keeps the magnifier faint on the card.
    demoGlyphs::draw(p, demoGlyph::Zoom, QRectF(w - 30, 1, 21, 21), watermark);
    // The slot of the search field (the field itself paints it white).
    p.setPen(QPen(style::kDarkBlue, 1));
    p.setBrush(style::kWhite);
    p.drawRect(QRectF(4.5, 24.5, 187, 22));
    // A groove under the field line separates the sort row.
    p.setPen(QPen(QColor(140, 160, 196), 1));
    // A dark line with a light one just below it forms the groove.
    p.drawLine(QPointF(6, 48.5), QPointF(w - 8, 48.5));
    p.setPen(QPen(QColor(226, 233, 245), 1));
    p.drawLine(QPointF(6, 49.5), QPointF(w - 8, 49.5));
    return image;
}

QImage demoWidgetPainter::zoomFieldBackground(QSize size) {
    QImage image = canvas(size, style::kWhite);
    QPainter p(&image);
    beginPainting(p);
    const QRectF rect(0.5, 0.5, size.width() - 1, size.height() - 1);
    QLinearGradient body(rect.topLeft(), rect.bottomLeft());
    body.setColorAt(0, QColor(222, 230, 243));
    body.setColorAt(1, style::kLightBlue);
    p.setPen(QPen(style::kDarkBlue, 1));
    p.setBrush(body);
    p.drawRoundedRect(rect, 6, 6);
    p.setFont(style::font(10, QFont::Bold));
    p.setPen(style::kDarkBlue);
    // The label sits in the strip above the field row.
    p.drawText(QRectF(14, 1, 90, 12), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Zoom"));
    // The number field's slot, and the unit behind it.
    p.setPen(QPen(style::kDarkBlue, 1));
    p.setBrush(style::kWhite);
    p.drawRect(QRectF(118.5, 14.5, 42, 16));
    // The % cell runs from just right of the slot, which ends at 160.5, to 1 px short of the right
    // edge.
    p.drawText(QRectF(161, 14, size.width() - 162, 17), Qt::AlignCenter, QStringLiteral("%"));
    return image;
}

QImage demoWidgetPainter::zoomSliderBackground(QSize size) {
    QImage image = canvas(size, style::kDarkBlue);
    QPainter p(&image);
    p.setPen(style::kLightBlue);
    // Not antialiased: the light frame starts 3 px down, so dark blue margins remain above and
    // below the track.
    p.drawRect(0, 3, size.width() - 1, size.height() - 6);
    return image;
}

QImage demoWidgetPainter::overviewBackground(QSize size, const QRect& mapArea) {
    QImage image = canvas(size, style::kDarkBlue);
    QPainter p(&image);
    beginPainting(p);
    // This gradient covers the whole image, replacing the canvas fill.
    QLinearGradient ground(0, 0, 0, size.height());
    ground.setColorAt(0, QColor(20, 50, 112));
    ground.setColorAt(1, QColor(4, 20, 60));
    p.fillRect(image.rect(), ground);
    // Latitude ticks every 30 degrees on both margins, the equator in yellow.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Ticks at five latitudes: -60, -30, 0, 30 and 60.
    for (int lat = -60; lat <= 60; lat += 30) {
        // Latitude maps linearly from 90 at the top of the map area to -90 at its bottom. Example:
        // a top of 10 and a height of 180 put latitude 30 at 10 + 60 - 1 = 69.
        const int y = mapArea.top() + int(std::lround((90 - lat) / 180.0 * mapArea.height())) - 1;
        const bool equator = lat == 0;
        p.setPen(equator ? style::kYellow : style::kLightBlue);
        // Equator ticks are 9 px long and the others 5; each stops 3 px from the map area's side.
        const int length = equator ? 9 : 5;
        p.drawLine(mapArea.left() - 2 - length, y, mapArea.left() - 3, y);
        p.drawLine(mapArea.right() + 3, y, mapArea.right() + 2 + length, y);
    }
    // A light frame just outside the map area.
    p.setPen(style::kLightBlue);
    p.setBrush(Qt::NoBrush);
    p.drawRect(mapArea.adjusted(-1, -1, 0, 0));
    return image;
}
