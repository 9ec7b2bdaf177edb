/*
 * Draws the program's small pictures with QPainter: place symbols, the marker flag, legend samples
 * and map cursors, each on a fresh transparent canvas from transparentCanvas. The symbol and
 * legend painters switch on antialiasing through beginPainting, while the cursor pictures stay
 * aliased. Conversion helpers then turn the pictures into their stored forms. onGround flattens a
 * picture onto a solid colour, and keyed reduces it to an 8-bit image with the key colour for
 * clear pixels. cursorBitmap and cursorMask split a cursor picture into two one-bit images at a
 * threshold of 128.
 */
#include "tools/demo/demoSymbolPainter.h"

#include "tools/demo/demoStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace style = demoStyle;

namespace {

QImage transparentCanvas(QSize size) {
    // The fill matters because a newly constructed QImage leaves its pixels uninitialised.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void beginPainting(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// Near-black ink shared by the place symbols' outlines, the small-place dot and the marker's pole.
const QColor kInk(30, 30, 30);

} // namespace

QImage demoSymbolPainter::placeSymbol(int placeClass, int side) {
    QImage image = transparentCanvas(QSize(side, side));
    QPainter p(&image);
    beginPainting(p);
    const QPointF c(side / 2.0, side / 2.0);
    // Sizes are in sixteenths of the side: side 32 gives unit 2, so the capital's square is 24 px
    // wide, centred.
    const double unit = side / 16.0;
    // Out-of-range classes are clamped, so 0 draws the capital and 9 the small-place dot.
    switch (std::clamp(placeClass, 1, 5)) {
    case 1: // capital: a red square with a white ring and a dot
        p.setPen(QPen(kInk, unit));
        p.setBrush(style::kMarkerRed);
        p.drawRect(QRectF(c.x() - 6 * unit, c.y() - 6 * unit, 12 * unit, 12 * unit));
        p.setPen(QPen(Qt::white, 1.4 * unit));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 3.4 * unit, 3.4 * unit);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(c, 1.3 * unit, 1.3 * unit);
        break;
    case 2: // city of millions: a double ring with a red core
        p.setPen(QPen(kInk, 1.2 * unit));
        p.setBrush(Qt::white);
        p.drawEllipse(c, 5.8 * unit, 5.8 * unit);
        p.setBrush(style::kMarkerRed);
        p.drawEllipse(c, 3.2 * unit, 3.2 * unit);
        break;
    case 3: // large town: a red disc with a white rim
        // The white pen rims the red disc; the ink ring drawn next at 5.3 units lies over the
        // rim's outer edge as a dark outline.
        p.setPen(QPen(Qt::white, 1.2 * unit));
        p.setBrush(style::kMarkerRed);
        p.drawEllipse(c, 4.6 * unit, 4.6 * unit);
        p.setPen(QPen(kInk, 0.8 * unit));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 5.3 * unit, 5.3 * unit);
        break;
    case 4: // town: an open ring
        p.setPen(QPen(kInk, 1.3 * unit));
        p.setBrush(Qt::white);
        p.drawEllipse(c, 3.6 * unit, 3.6 * unit);
        break;
    default: // small place: a dot
        p.setPen(QPen(Qt::white, 0.8 * unit));
        p.setBrush(kInk);
        p.drawEllipse(c, 2.4 * unit, 2.4 * unit);
        break;
    }
    return image;
}

QImage demoSymbolPainter::markerFlag(QSize size) {
    QImage image = transparentCanvas(size);
    QPainter p(&image);
    beginPainting(p);
    const double w = size.width();
    const double h = size.height();
    // The pole stands on the bottom-left pixel.
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // The pole is 2 px wide and runs from row 1 down to the bottom edge.
    p.drawRect(QRectF(0, 1, 2, h - 1));
    QPainterPath flag;
    flag.moveTo(2, 1);
    // The top edge is a cubic whose control points sit above and then below the line, giving the
    // cloth a wave; the bottom edge at half height runs the mirrored curve back to the pole.
    flag.cubicTo(w * 0.45, -0.5, w * 0.6, 3.5, w - 0.5, 1.5);
    flag.lineTo(w - 0.5, h * 0.5);
    flag.cubicTo(w * 0.6, h * 0.5 + 2, w * 0.45, h * 0.5 - 2, 2, h * 0.5);
    flag.closeSubpath();
    p.setPen(QPen(QColor(110, 10, 10), 1));
    p.setBrush(style::kMarkerRed);
    p.drawPath(flag);
    p.setPen(Qt::NoPen);
    p.setBrush(style::kYellow);
    // A yellow dot in the cloth's upper half, with a radius of 9 % of the height.
    p.drawEllipse(QPointF(w * 0.55, h * 0.26), h * 0.09, h * 0.09);
    return image;
}

QImage demoSymbolPainter::countryName(int side) {
    QImage image = transparentCanvas(QSize(side, side));
    QPainter p(&image);
    beginPainting(p);
    // Bold glyphs three quarters of the side in pixels, by integer division: side 16 gives 12 px,
    // side 15 gives 11.
    p.setFont(style::font(side * 3 / 4, QFont::Bold));
    p.setPen(style::kWhite);
    p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, QStringLiteral("Aa"));
    return image;
}

QImage demoSymbolPainter::borderLine(int side) {
    QImage image = transparentCanvas(QSize(side, side));
    QPainter p(&image);
    beginPainting(p);
    QPen pen(QColor(214, 60, 150), side / 8.0);
    // Qt measures dash patterns in pen widths, so the long dash, gap, short dash and gap scale
    // with the side/8 pen.
    pen.setDashPattern({3, 1.5, 0.8, 1.5});
    p.setPen(pen);
    // Rises from lower left to upper right, one pixel in from each edge.
    p.drawLine(QPointF(1, side * 0.75), QPointF(side - 1, side * 0.25));
    return image;
}

QImage demoSymbolPainter::coastLine(int side) {
    QImage image = transparentCanvas(QSize(side, side));
    QPainter p(&image);
    beginPainting(p);
    QPainterPath wave;
    wave.moveTo(0, side * 0.55);
    // Two S-arcs, each half the side wide, start and end at 0.55 of the height with control points
    // above and then below it: i = 0 spans x 0 to side/2, i = 1 side/2 to side.
    for (int i = 0; i < 2; ++i) {
        const double x = i * side / 2.0;
        wave.cubicTo(x + side * 0.15, side * 0.3, x + side * 0.35, side * 0.8, x + side * 0.5,
                     side * 0.55);
    }
    // Round caps keep the wave's ends from looking cut off.
    p.setPen(QPen(QColor(90, 170, 240), side / 7.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wave);
    return image;
}

QImage demoSymbolPainter::riverLine(int side) {
    QImage image = transparentCanvas(QSize(side, side));
    QPainter p(&image);
    beginPainting(p);
    // Three reaches from the spring at the top left, each wider than the last.
    const QPointF points[] = {{1, side * 0.15},
                              {side * 0.4, side * 0.35},
                              {side * 0.45, side * 0.7},
                              {side - 1.0, side * 0.85}};
    for (int i = 0; i < 3; ++i) {
        // The pen grows by 0.6 of the base width per reach: side 32 gives 2, 3.2 and 4.4 px, and
        // round caps cover the joints between reaches of differing width.
        p.setPen(QPen(style::kRiverBlue, side / 16.0 * (1 + i * 0.6), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(points[i], points[i + 1]);
    }
    return image;
}

QImage demoSymbolPainter::lake(int side, const QColor& water) {
    QImage image = transparentCanvas(QSize(side, side));
    QPainter p(&image);
    beginPainting(p);
    QPainterPath shore;
    shore.moveTo(side * 0.2, side * 0.3);
    // Three cubics bring the outline back to its start at (0.2, 0.3) of the side; the side/10 pen
    // draws the shore and the brush the water.
    shore.cubicTo(side * 0.45, side * 0.05, side * 0.95, side * 0.15, side * 0.9, side * 0.5);
    shore.cubicTo(side * 0.85, side * 0.9, side * 0.35, side * 0.95, side * 0.15, side * 0.75);
    shore.cubicTo(side * 0.02, side * 0.6, side * 0.08, side * 0.42, side * 0.2, side * 0.3);
    p.setPen(QPen(style::kShoreBlue, side / 10.0));
    p.setBrush(water);
    p.drawPath(shore);
    return image;
}

QImage demoSymbolPainter::colorSwatch(int side, const QColor& color) {
    QImage image = transparentCanvas(QSize(side, side));
    QPainter p(&image);
    beginPainting(p);
    p.setPen(QPen(style::kWhite, 1));
    p.setBrush(color);
    // The box is inset 1.5 px at the sides and 2.5 px at top and bottom, so the 1 px pen covers
    // whole pixels and the box is side - 3 wide and side - 5 high.
    p.drawRoundedRect(QRectF(1.5, 2.5, side - 3, side - 5), 2, 2);
    return image;
}

QImage demoSymbolPainter::colorSwatch(int side, const std::vector<QColor>& colors) {
    QImage image = transparentCanvas(QSize(side, side));
    // With no colours the swatch stays fully transparent and no painter is opened.
    if (colors.empty())
        return image;
    QPainter p(&image);
    beginPainting(p);
    const QRectF box(1.5, 2.5, side - 3, side - 5);
    QPainterPath outline;
    outline.addRoundedRect(box, 2, 2);
    // The stripes are clipped to the rounded box, so the outer ones take its rounded corners.
    p.setClipPath(outline);
    // The stripes have equal, fractional widths: side 20 with three colours gives a 17 px box in
    // stripes of about 5.67 px.
    const double stripe = box.width() / double(colors.size());
    for (size_t i = 0; i < colors.size(); ++i)
        p.fillRect(QRectF(box.left() + stripe * double(i), box.top(), stripe, box.height()),
                   colors[i]);
    // Clipping is turned off so the outline's pen, which reaches half a pixel outside the box, is
    // not cut.
    p.setClipping(false);
    p.setPen(QPen(style::kWhite, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    return image;
}

QImage demoSymbolPainter::placeCluster(int side) {
    QImage image = transparentCanvas(QSize(side, side));
    QPainter p(&image);
    // Both symbols are drawn at full side and scaled down: the city at three quarters in the
    // top-left, then the town at 0.55 in the bottom-right, overlapping on top.
    p.drawImage(QRectF(0, 0, side * 0.75, side * 0.75), placeSymbol(2, side));
    p.drawImage(QRectF(side * 0.45, side * 0.45, side * 0.55, side * 0.55), placeSymbol(4, side));
    return image;
}

QImage demoSymbolPainter::onGround(const QImage& symbol, const QColor& ground) {
    // RGB32 has no alpha, so the fill sets every pixel to the ground and drawImage blends the
    // symbol's alpha onto it.
    QImage image(symbol.size(), QImage::Format_RGB32);
    image.fill(ground);
    QPainter p(&image);
    p.drawImage(0, 0, symbol);
    return image;
}

QImage demoSymbolPainter::keyed(const QImage& symbol) {
    // Half-transparent edges become either the key or solid colour: blended
    // with the key they would show a magenta fringe on the map.
    QImage solid = symbol.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = keyColor().rgb();
    for (int y = 0; y < solid.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(solid.scanLine(y));
        // Example: a pixel of alpha 200 keeps its RGB at full opacity; one of alpha 100 becomes
        // the key.
        for (int x = 0; x < solid.width(); ++x)
            line[x] = qAlpha(line[x]) >= 128 ? (line[x] | 0xFF000000u) : key;
    }
    // Threshold conversion with dithering avoided keeps key pixels from being mixed with their
    // neighbours in the colour table.
    return solid.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

QImage demoSymbolPainter::cursorPicture(Cursor cursor) {
    // Drawn without antialiasing: a cursor has only black, white and clear.
    QImage image = transparentCanvas(QSize(32, 32));
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    switch (cursor) {
    case Cursor::HandOpen:
    case Cursor::HandClosed: {
        const bool open = cursor == Cursor::HandOpen;
        QPainterPath hand;
        // Coordinates lie on half pixels so the 1 px black pen covers whole pixels.
        hand.addRoundedRect(QRectF(9.5, 14.5, 14, 12), 4, 4); // palm
        // Each finger's top row is higher when the hand is open, and each finger reaches down to
        // row 19, inside the palm that starts at 14.5. For example, the open first finger starts
        // at 5.5 and is 13.5 high.
        const double fingerTop[] = {open ? 5.5 : 11.5, open ? 3.5 : 10.5, open ? 4.5 : 11.0,
                                    open ? 7.5 : 12.5};
        for (int i = 0; i < 4; ++i)
            hand.addRoundedRect(QRectF(9.5 + i * 3.5, fingerTop[i], 3.5, 17 - fingerTop[i] + 2),
                                1.7, 1.7);
        QPainterPath thumb;
        if (open) {
            thumb.moveTo(10, 22);
            thumb.lineTo(5, 15.5);
            thumb.quadTo(4.5, 13, 7, 13.5);
            thumb.lineTo(11, 18);
        } else {
            thumb.addRoundedRect(QRectF(6.5, 16.5, 6, 4), 2, 2);
        }
        // The union merges palm, fingers and thumb into one outline, so their overlapping edges
        // are not stroked inside the hand.
        hand = hand.united(thumb);
        p.drawPath(hand);
        // Finger gaps, so the fingers read as fingers.
        for (int i = 1; i < 4; ++i)
            p.drawLine(QPointF(9.5 + i * 3.5, fingerTop[i] + 2), QPointF(9.5 + i * 3.5, 16));
        break;
    }
    case Cursor::ScrollUp:
    case Cursor::ScrollRight:
    case Cursor::ScrollDown:
    case Cursor::ScrollLeft: {
        // Quarter turns clockwise from up: Right is 1, Down 2 and Left 3.
        const int quarter = cursor == Cursor::ScrollUp      ? 0
                            : cursor == Cursor::ScrollRight ? 1
                            : cursor == Cursor::ScrollDown  ? 2
                                                            : 3;
        // The arrow is defined pointing up around the origin, so moving the origin to the centre
        // and rotating by the quarter turns it about the hot spot.
        p.translate(16, 16);
        p.rotate(90.0 * quarter);
        QPolygonF arrow({{0, -12}, {10, -1}, {4, -1}, {4, 11}, {-4, 11}, {-4, -1}, {-10, -1}});
        p.drawPolygon(arrow);
        break;
    }
    case Cursor::Marker: {
        // A flag whose pole stands on the hot spot, ringed so the spot shows.
        p.drawEllipse(QRectF(12.5, 12.5, 7, 7));
        p.drawRect(QRectF(15.5, 1.5, 1, 14));
        p.setBrush(Qt::black);
        // A black pennant runs from the pole's top out to the right.
        p.drawPolygon(QPolygonF({{16.5, 1.5}, {27.5, 5}, {16.5, 9}}));
        break;
    }
    }
    return image;
}

QImage demoSymbolPainter::cursorBitmap(const QImage& picture) {
    // Colour index 0 is white and 1 black; fill(0) clears every pixel first.
    QImage bitmap(picture.size(), QImage::Format_Mono);
    bitmap.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    bitmap.fill(0);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            // A pixel is set only if it is mostly opaque and dark, so the white fill stays unset
            // and shows white where the mask is opaque.
            if (qAlpha(pixel) >= 128 && qGray(pixel) < 128)
                bitmap.setPixel(x, y, 1);
        }
    return bitmap;
}

QImage demoSymbolPainter::cursorMask(const QImage& picture) {
    QImage mask(picture.size(), QImage::Format_Mono);
    mask.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mask.fill(0);
    // The mask bit is set for each pixel with alpha of at least 128, covering both the black
    // outline and the white fill.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) >= 128)
                mask.setPixel(x, y, 1);
    return mask;
}
