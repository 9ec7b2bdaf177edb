#include "render/gdrVectorPasses.h"

#include "map/gdrClipPolygon.h"
#include "map/gdrDrawItem.h"
#include "map/gdrDrawPara.h"
#include "map/gdrField.h"
#include "map/gdrLayer.h"
#include "map/gdrShapeObject.h"
#include "render/gdrLabelLayout.h"
#include "render/gdrPainterClip.h"

#include <QColor>
#include <QFont>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QTransform>

#include <iterator>

namespace {

QColor toColor(const gdrBgra& colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

const gdrClipPolygon* screenPolygon(const gdrPassItem& pass) {
    return dynamic_cast<const gdrClipPolygon*>(pass.item->geometry.get());
}

// A contour's vertices as whole pixels, into points (emptied first).
void contourPoints(const gdrContour& contour, std::vector<QPoint>& points) {
    points.clear();
    for (int32_t i = 0; i < contour.vertexCount; ++i)
        points.emplace_back(int(contour.vertices[i].x), int(contour.vertices[i].y));
}

// The points an outline may leave out without changing a pixel. Qt draws
// one-pixel lines on raster devices (without a turn or scale) with its
// cosmetic stroker, which drops every step that lies wholly beyond one side
// of the device (only restarting its joins), and for which a step that does
// not move draws nothing and changes nothing inside the device. So a point
// may go when it repeats its predecessor inside the device (outlines repeat
// a third of their points at small scales), or when the point kept before
// it, itself and its successor lie beyond one side (outlines wander off the
// view when zoomed in). The first two points and the last two stay: the
// stroker starts an outline from its first step and joins a closed one from
// its last.
class OutlineShortcuts {
public:
    // None where the stroker does not draw the pen.
    OutlineShortcuts() = default;
    OutlineShortcuts(const QPainter& painter, int32_t penWidth) {
        const QPaintEngine* engine = painter.paintEngine();
        const QPaintDevice* device = painter.device();
        const QTransform& transform = painter.transform();
        if (!engine || engine->type() != QPaintEngine::Raster || !device || penWidth > 1 ||
            transform.type() > QTransform::TxTranslate || device->width() <= 0 ||
            device->height() <= 0)
            return;
        m_left = -int(transform.dx());
        m_top = -int(transform.dy());
        m_right = m_left + device->width() - 1;
        m_bottom = m_top + device->height() - 1;
        m_active = true;
    }

    // A contour's vertices as whole pixels, into points (emptied first).
    void outline(const gdrContour& contour, std::vector<QPointF>& points) const {
        points.clear();
        const int32_t n = contour.vertexCount;
        if (n <= 0)
            return;
        const gdrVertex* vertices = contour.vertices;
        int x = int(vertices[0].x);
        int y = int(vertices[0].y);
        int32_t sides = sidesBeyond(x, y);
        int keptX = 0;
        int keptY = 0;
        int32_t keptSides = 0;
        for (int32_t i = 0; i < n; ++i) {
            const int nextX = i + 1 < n ? int(vertices[i + 1].x) : 0;
            const int nextY = i + 1 < n ? int(vertices[i + 1].y) : 0;
            const int32_t nextSides = i + 1 < n ? sidesBeyond(nextX, nextY) : 0;
            const bool leftOut = m_active && i > 1 && i < n - 2 &&
                                 ((x == keptX && y == keptY && isInside(x, y)) ||
                                  (keptSides & sides & nextSides) != 0);
            if (!leftOut) {
                points.emplace_back(x, y);
                keptX = x;
                keptY = y;
                keptSides = sides;
            }
            x = nextX;
            y = nextY;
            sides = nextSides;
        }
    }

private:
    bool isInside(int x, int y) const {
        return x >= m_left && x <= m_right && y >= m_top && y <= m_bottom;
    }
    // The sides of the device a point lies beyond, with a margin beyond
    // the stroker's own.
    int32_t sidesBeyond(int x, int y) const {
        constexpr int kMargin = 4;
        return (x < m_left - kMargin ? 1 : 0) | (x > m_right + kMargin ? 2 : 0) |
               (y < m_top - kMargin ? 4 : 0) | (y > m_bottom + kMargin ? 8 : 0);
    }

    bool m_active = false; // false: nothing is left out
    // The device in the painter's coordinates.
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
};

// All contours as one ring for a non-zero fill: each contour closed, and
// every contour after the first joined back to the first point of contour
// 0, so that holes hang on the outer ring.
void fillRing(const gdrPolygon& polygon, std::vector<QPoint>& ring, std::vector<QPoint>& points) {
    ring.clear();
    for (int32_t c = 0; c < polygon.contourCount; ++c) {
        contourPoints(polygon.contours[c], points);
        if (points.empty())
            continue;
        ring.insert(ring.end(), points.begin(), points.end());
        if (points.back() != points.front())
            ring.push_back(points.front());
        if (c > 0)
            ring.push_back(ring.front());
    }
}

QPen linePen(const gdrDrawPara& para, int32_t width) {
    QPen pen(toColor(para.penColor()), width, gdrVectorPasses::penStyle(para.penStyle()));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

} // namespace

void gdrVectorPasses::reset() {
    for (std::vector<gdrPassItem>& list : m_lists)
        list.clear();
}

void gdrVectorPasses::add(gdrPass pass, const gdrPassItem& item) {
    if (item.para && item.item && item.layer)
        m_lists[index(pass)].push_back(item);
}

Qt::PenStyle gdrVectorPasses::penStyle(int32_t code) {
    switch (code) {
    case 2:
        return Qt::DashLine;
    case 3:
        return Qt::DotLine;
    case 4:
        return Qt::DashDotLine;
    case 5:
        return Qt::DashDotDotLine;
    case 6:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

Qt::BrushStyle gdrVectorPasses::brushStyle(int32_t code) {
    static constexpr Qt::BrushStyle kStyles[] = {
        Qt::SolidPattern,     Qt::NoBrush,       Qt::BDiagPattern,  Qt::CrossPattern,
        Qt::DiagCrossPattern, Qt::FDiagPattern,  Qt::HorPattern,    Qt::VerPattern,
        Qt::Dense1Pattern,    Qt::Dense2Pattern, Qt::Dense3Pattern, Qt::Dense4Pattern,
        Qt::Dense5Pattern,    Qt::Dense6Pattern, Qt::Dense7Pattern,
    };
    return code >= 0 && code < int32_t(std::size(kStyles)) ? kStyles[code] : Qt::NoBrush;
}

void gdrVectorPasses::drawAll(QPainter& painter, const gdrLayerRenderer& renderer, int32_t width,
                              int32_t height) const {
    drawAreas(painter);
    drawLines(painter, renderer.dpiRatio(), width, height);
    drawSymbols(painter, renderer);
    drawLabels(painter);
}

void gdrVectorPasses::drawAreas(QPainter& painter) const {
    for (const gdrPassItem& pass : items(gdrPass::Areas)) {
        const gdrDrawPara& para = *pass.para;
        const Qt::PenStyle line = penStyle(para.penStyle());
        const Qt::BrushStyle fill = brushStyle(para.brushStyle());
        const gdrClipPolygon* polygon = screenPolygon(pass);
        if (!polygon || (line == Qt::NoPen && fill == Qt::NoBrush))
            continue;
        // The outline first: the fill then covers the inner half of a wide one.
        const gdrPolygon& contours = polygon->polygon();
        if (line != Qt::NoPen) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(linePen(para, para.penWidth()));
            const OutlineShortcuts shortcuts(painter, para.penWidth());
            for (int32_t c = 0; c < contours.contourCount; ++c) {
                shortcuts.outline(contours.contours[c], m_outline);
                if (m_outline.size() >= 2)
                    painter.drawPolyline(m_outline.data(), int(m_outline.size()));
            }
        }
        if (fill != Qt::NoBrush) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QBrush(toColor(para.brushColor()), fill));
            fillRing(contours, m_ring, m_points);
            if (m_ring.size() >= 3)
                painter.drawPolygon(m_ring.data(), int(m_ring.size()), Qt::WindingFill);
        }
    }
}

void gdrVectorPasses::drawLines(QPainter& painter, double dpiRatio, int32_t width,
                                int32_t height) const {
    const gdrPainterClip clip(painter, QRect(0, 0, width, height));
    // Consecutive items of one set keep the painter's pen and background.
    const gdrDrawPara* penPara = nullptr;
    OutlineShortcuts shortcuts;
    for (const gdrPassItem& pass : items(gdrPass::Lines)) {
        const gdrClipPolygon* polygon = screenPolygon(pass);
        if (!polygon)
            continue;
        if (pass.para != penPara) {
            penPara = pass.para;
            const auto penWidth = int32_t(penPara->penWidth() * dpiRatio);
            painter.setPen(linePen(*penPara, penWidth));
            painter.setBackground(toColor(penPara->bkColor()));
            shortcuts = OutlineShortcuts(painter, penWidth);
        }
        const gdrPolygon& contours = polygon->polygon();
        for (int32_t c = 0; c < contours.contourCount; ++c) {
            shortcuts.outline(contours.contours[c], m_outline);
            if (m_outline.size() >= 2)
                painter.drawPolyline(m_outline.data(), int(m_outline.size()));
        }
    }
}

void gdrVectorPasses::drawSymbols(QPainter& painter, const gdrLayerRenderer& renderer) const {
    for (const gdrPassItem& pass : items(gdrPass::Symbols)) {
        const gdrField* geometry = pass.layer->findField("GEOM");
        uint32_t x = 0;
        uint32_t y = 0;
        if (!geometry ||
            !gdrShapeObject::point(*geometry, pass.item->object, pass.item->objectSize, x, y))
            continue;
        const gdrScreenPoint point = renderer.toScreen(x, y);
        const gdrDrawPara& para = *pass.para;
        const auto w = int32_t(para.iconWidth() * renderer.dpiRatio());
        const auto h = int32_t(para.iconHeight() * renderer.dpiRatio());
        para.icon().draw(painter, point.x - w / 2, point.y - h / 2, w, h);
    }
}

void gdrVectorPasses::drawLabels(QPainter& painter) const {
    painter.setBackgroundMode(Qt::TransparentMode);
    const QTransform saved = painter.worldTransform();
    // Consecutive labels of one set keep the painter's font and colours.
    const gdrDrawPara* fontPara = nullptr;
    QColor labelColor;
    QColor embossColor;
    int32_t depth = 0;
    for (const gdrPassItem& pass : items(gdrPass::Labels)) {
        const gdrDrawItem& item = *pass.item;
        if (pass.para != fontPara) {
            fontPara = pass.para;
            QFont font;
            fontPara->applyLabelFont(font);
            painter.setFont(font);
            m_glyphs.select(painter);
            fontPara->labelColor(labelColor);
            embossColor = toColor(fontPara->embossColor());
            depth = gdrLabelLayout::embossDepth(fontPara->embossDepth());
        }
        if (item.hasFlag(gdrDrawItem::LabelRotated)) {
            const char* text =
                gdrShapeObject::text(*pass.layer, pass.layer->labelField(), item.object);
            if (!text)
                continue;
            painter.translate(item.labelX, item.labelY);
            painter.rotate(item.labelAngle);
            painter.setPen(labelColor);
            m_glyphs.draw(painter, 0, 0, text);
            painter.setWorldTransform(saved);
            continue;
        }
        const char* line1 = item.labelLine1.text();
        const char* line2 = item.labelLine2.text();
        const bool twoLines = line2 && *line2;
        const int32_t secondY = item.labelY + gdrLabelLayout::secondLineOffset(item.labelHeight);
        const auto drawLines = [&](int32_t offset) {
            m_glyphs.draw(painter, item.labelX + offset, item.labelY + offset, line1);
            if (twoLines)
                m_glyphs.draw(painter, item.labelX + offset, secondY + offset, line2);
        };
        painter.setPen(embossColor);
        for (int32_t i = 1; i <= depth; ++i)
            drawLines(i);
        for (int32_t i = depth; i <= -1; ++i)
            drawLines(i);
        painter.setPen(labelColor);
        drawLines(0);
    }
    // The marker labels drawn next get their background colour behind the text.
    painter.setBackgroundMode(Qt::OpaqueMode);
}
