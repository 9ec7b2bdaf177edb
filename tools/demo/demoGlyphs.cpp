/*
 * Draws button pictograms: draw maps the largest square centred in the box onto a 24-unit design
 * grid, sets a round-capped 2.2-unit pen and a solid brush in the one colour, then hands the
 * painter to one shape helper. The helpers change pen, brush, font and transform freely because
 * draw saves the painter before and restores it after. Helpers that fill with p.brush().color()
 * after turning the pen off rely on draw having set that brush to the colour.
 */
#include "tools/demo/demoGlyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Everything below is drawn in design units: a 24 x 24 square.
QPainterPath arrowHead(QPointF tip, QPointF direction, double size) {
    // The normal is the direction turned a quarter; size means design units only for a direction
    // of length one, as every caller's is (0.6² + 0.8² = 1). The base lies size behind the tip and
    // 0.8 size to each side: tip (19, 22.5), direction (0, 1), size 4 gives (15.8, 18.5) and
    // (22.2, 18.5).
    const QPointF normal(-direction.y(), direction.x());
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(tip - direction * size + normal * size * 0.8);
    path.lineTo(tip - direction * size - normal * size * 0.8);
    path.closeSubpath();
    return path;
}

void historyArrow(QPainter& p, bool back) {
    // A curved arrow turning back (or on), like the pages of a book.
    QPainterPath curve;
    curve.moveTo(7, 11);
    curve.cubicTo(10, 5.5, 18, 6, 19.5, 12);
    curve.cubicTo(20.5, 16, 17.5, 19.5, 13, 19.5);
    // Mirroring about x = 12 makes the forward arrow the exact reflection of the back one; save
    // and restore keep the flip local to this glyph.
    p.save();
    if (!back) {
        p.translate(24, 0);
        p.scale(-1, 1);
    }
    // The open curve is stroked without a brush, else its ends would enclose a filled area; the
    // head is filled in the pen's colour with no outline, so its points stay sharp.
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    p.setBrush(p.pen().color());
    p.setPen(Qt::NoPen);
    p.drawPath(arrowHead({3.5, 12.5}, QPointF(-0.6, 0.8), 5.5));
    p.restore();
}

void copy(QPainter& p) {
    const QColor ink = p.pen().color();
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4, 3.5, 11, 13), 1.5, 1.5);
    // The front sheet is filled after the back one is outlined, so it hides the stretch of that
    // outline it overlaps.
    p.setBrush(ink);
    QPainterPath front;
    front.addRoundedRect(QRectF(9, 8, 11, 13), 1.5, 1.5);
    p.drawPath(front);
    // Translucent white lines stay visible on the filled sheet in any ink colour.
    p.setPen(QPen(QColor(255, 255, 255, 170), 1.2));
    for (double y : {12.0, 15.0, 18.0})
        p.drawLine(QPointF(11.5, y), QPointF(17.5, y));
}

void print(QPainter& p) {
    const QColor ink = p.pen().color();
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(7, 3.5, 10, 5)); // paper going in
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(3, 8.5, 18, 9), 2, 2); // body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 14, 10, 7)); // paper coming out
    p.setPen(QPen(ink, 1));
    p.drawLine(QPointF(9, 17), QPointF(15, 17));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(252, 227, 126));
    p.drawEllipse(QPointF(18, 11), 1, 1);
}

void move(QPainter& p) {
    p.drawLine(QPointF(12, 5), QPointF(12, 19));
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
    p.setPen(Qt::NoPen);
    // Each head's base is 4.5 inside its tip, so it covers its line's end (tip 1.5, base 6, line
    // end 5).
    p.setBrush(p.brush().color());
    for (const auto& [tip, dir] :
         {std::pair{QPointF(12, 1.5), QPointF(0, -1)}, std::pair{QPointF(12, 22.5), QPointF(0, 1)},
          std::pair{QPointF(1.5, 12), QPointF(-1, 0)}, std::pair{QPointF(22.5, 12), QPointF(1, 0)}})
        p.drawPath(arrowHead(tip, dir, 4.5));
}

void zoom(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    // The handle is 1.9 times as thick, and the width is divided back for the cross; it starts
    // 5.2·√2 ≈ 7.35 from the centre, just outside the 6.5 rim.
    QPen handle = p.pen();
    handle.setWidthF(handle.widthF() * 1.9);
    p.setPen(handle);
    p.drawLine(QPointF(15.2, 15.2), QPointF(21, 21));
    QPen cross = p.pen();
    cross.setWidthF(cross.widthF() / 1.9);
    p.setPen(cross);
    p.drawLine(QPointF(10, 6.8), QPointF(10, 13.2));
    p.drawLine(QPointF(6.8, 10), QPointF(13.2, 10));
}

void measure(QPainter& p) {
    // A ruler laid diagonally, with ticks.
    p.save();
    p.translate(12, 12);
    p.rotate(-40);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(-11, -4, 22, 8), 1.2, 1.2);
    QPen tick = p.pen();
    tick.setWidthF(tick.widthF() * 0.6);
    p.setPen(tick);
    // Seven ticks 2.7 apart from x = -8 to 8.2; odd ones stop at -1.5 and even ones reach 0.2, so
    // long and short alternate.
    for (int i = 0; i < 7; ++i) {
        const double x = -8 + i * 2.7;
        p.drawLine(QPointF(x, -4), QPointF(x, i % 2 ? -1.5 : 0.2));
    }
    p.restore();
}

void marker(QPainter& p) {
    QPainterPath pin;
    pin.moveTo(12, 22);
    pin.cubicTo(8, 16, 5, 13, 5, 9);
    // The arc runs from the circle's left side over its top to its right side, where the second
    // curve returns to the tip.
    pin.arcTo(QRectF(5, 2, 14, 14), 180, -180);
    pin.cubicTo(19, 13, 16, 16, 12, 22);
    pin.addEllipse(QPointF(12, 9), 2.6, 2.6);
    // With odd-even fill the inner circle becomes a hole in the pin.
    pin.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(p.brush().color());
    p.drawPath(pin);
}

void panel(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 1.5, 1.5);
    p.setBrush(p.pen().color());
    p.drawRect(QRectF(3, 4.5, 6, 15));
    p.setPen(Qt::NoPen);
    // The head points left; its tip is shifted to x = 15.5.
    p.drawPath(arrowHead({12, 12}, QPointF(-1, 0), 3.5).translated(3.5, 0));
}

void profile(QPainter& p) {
    const QColor ink = p.pen().color();
    QPen axis = p.pen();
    axis.setWidthF(axis.widthF() * 0.7);
    p.setPen(axis);
    p.drawLine(QPointF(3, 3), QPointF(3, 20.5));
    p.drawLine(QPointF(3, 20.5), QPointF(21.5, 20.5));
    const QPolygonF skyline({{3, 18}, {7, 14}, {10, 15.5}, {14.5, 6}, {17.5, 11}, {21.5, 9}});
    QPolygonF ground = skyline;
    ground << QPointF(21.5, 20.5) << QPointF(3, 20.5);
    // The ground is the skyline closed down to the axis, filled at 40 % of the ink's opacity, with
    // the skyline stroked over it at width 2.
    QColor fill = ink;
    fill.setAlphaF(ink.alphaF() * 0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPolygon(ground);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(skyline);
}

void sortName(QPainter& p) {
    QFont font(QStringLiteral("Arial"));
    // The pixel size is in design units, so the letters scale with the box like the strokes.
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0, -1, 15, 13), Qt::AlignCenter, QStringLiteral("A"));
    p.drawText(QRectF(0, 11, 15, 13), Qt::AlignCenter, QStringLiteral("Z"));
    p.drawLine(QPointF(19, 4), QPointF(19, 19));
    p.setPen(Qt::NoPen);
    p.setBrush(p.brush().color());
    p.drawPath(arrowHead({19, 22.5}, QPointF(0, 1), 4));
}

void sortTheme(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(p.brush().color());
    p.drawEllipse(QPointF(6.5, 6.5), 4, 4);
    p.drawRect(QRectF(13.5, 2.5, 8, 8));
    QPolygonF triangle({{6.5, 13.5}, {11, 21.5}, {2, 21.5}});
    p.drawPolygon(triangle);
    p.drawRoundedRect(QRectF(13.5, 13.5, 8, 8), 2.5, 2.5);
}

void sortRank(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(p.brush().color());
    // Bars 4 wide on a 5.2 pitch stand on y = 21; the last starts at x = 18.1 and rises to 16.5.
    const double heights[] = {17, 12.5, 8, 4.5};
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(2.5 + i * 5.2, 21 - heights[i], 4, heights[i]), 0.8, 0.8);
}

void closeCross(QPainter& p) {
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

void plusMinus(QPainter& p, bool plus) {
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
    if (plus)
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
}

void arrow(QPainter& p, bool up) {
    p.setPen(Qt::NoPen);
    p.setBrush(p.brush().color());
    // Up and down are mirror images about y = 12: apex 6 over base 17, apex 18 under base 7.
    QPolygonF triangle =
        up ? QPolygonF({{12, 6}, {20, 17}, {4, 17}}) : QPolygonF({{12, 18}, {20, 7}, {4, 7}});
    p.drawPolygon(triangle);
}

} // namespace

void demoGlyphs::draw(QPainter& painter, demoGlyph glyph, const QRectF& box, const QColor& color) {
    // A 40 x 30 box at the origin gives side 30, an offset of (5, 0) and a scale of 1.25, so the
    // pen is 2.75 pixels wide.
    const double side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    QPen pen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(color);
    // The switch has no default, so a value outside the enumeration draws nothing.
    switch (glyph) {
    case demoGlyph::HistoryBack:
        historyArrow(painter, true);
        break;
    case demoGlyph::HistoryNext:
        historyArrow(painter, false);
        break;
    case demoGlyph::Copy:
        copy(painter);
        break;
    case demoGlyph::Print:
        print(painter);
        break;
    case demoGlyph::Move:
        move(painter);
        break;
    case demoGlyph::Zoom:
        zoom(painter);
        break;
    case demoGlyph::Measure:
        measure(painter);
        break;
    case demoGlyph::Marker:
        marker(painter);
        break;
    case demoGlyph::Panel:
        panel(painter);
        break;
    case demoGlyph::Profile:
        profile(painter);
        break;
    case demoGlyph::SortName:
        sortName(painter);
        break;
    case demoGlyph::SortTheme:
        sortTheme(painter);
        break;
    case demoGlyph::SortRank:
        sortRank(painter);
        break;
    case demoGlyph::Close:
        closeCross(painter);
        break;
    case demoGlyph::Plus:
        plusMinus(painter, true);
        break;
    case demoGlyph::Minus:
        plusMinus(painter, false);
        break;
    case demoGlyph::ArrowUp:
        arrow(painter, true);
        break;
    case demoGlyph::ArrowDown:
        arrow(painter, false);
        break;
    }
    painter.restore();
}
