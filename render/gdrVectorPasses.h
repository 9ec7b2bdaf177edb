#pragma once

#include "map/gdrLayerRenderer.h"
#include "render/gdrLabelGlyphs.h"

#include <QPoint>
#include <Qt>

#include <cstdint>
#include <vector>

class QPainter;
class gdrDrawItem;
class gdrDrawPara;
class gdrLayer;

// One queued drawing item: the set to paint with, the draw item (object,
// flags, label and screen geometry) and the layer it belongs to.
struct gdrPassItem {
    const gdrDrawPara* para = nullptr;
    gdrDrawItem* item = nullptr;
    gdrLayer* layer = nullptr;
};

// The four pass lists the vector layers queue into while they walk their
// draw lists, and their painting after all layers have run: areas, then
// lines, then symbols, then labels, so that every label lies above every
// symbol, symbols above lines and lines above areas.
class gdrVectorPasses {
public:
    static constexpr int32_t kPassCount = 4;

    void reset();
    void add(gdrPass pass, const gdrPassItem& item);
    const std::vector<gdrPassItem>& items(gdrPass pass) const { return m_lists[index(pass)]; }

    // Paints every list in order into a view of width x height pixels;
    // renderer projects the symbols' points and gives the resolution ratio.
    void drawAll(QPainter& painter, const gdrLayerRenderer& renderer, int32_t width,
                 int32_t height) const;
    void drawAreas(QPainter& painter) const;
    // Clipped to the view; widths scaled by dpiRatio.
    void drawLines(QPainter& painter, double dpiRatio, int32_t width, int32_t height) const;
    void drawSymbols(QPainter& painter, const gdrLayerRenderer& renderer) const;
    // Leaves the painter's background mode opaque.
    void drawLabels(QPainter& painter) const;

    // The line style of a "DrawPen" "Style" code and the fill of a
    // "FillBrush" "Style" code.
    static Qt::PenStyle penStyle(int32_t code);
    static Qt::BrushStyle brushStyle(int32_t code);

private:
    static int32_t index(gdrPass pass) { return int32_t(pass); }

    std::vector<gdrPassItem> m_lists[kPassCount];
    // Painting storage kept from frame to frame.
    mutable std::vector<QPoint> m_points;
    mutable std::vector<QPoint> m_ring;
    // Outlines go to the painter in its own coordinate type, which spares
    // it a conversion of every point.
    mutable std::vector<QPointF> m_outline;
    mutable gdrLabelGlyphs m_glyphs;
};
