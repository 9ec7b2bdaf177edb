#pragma once

#include "render/gdrFontTextCache.h"

#include <QGlyphRun>
#include <QList>
#include <QString>

#include <cstdint>

class QPainter;

// Label texts shaped once per font and resolution. Every frame paints the
// same names again, embossed ones once more per shadow step; each text is
// shaped on its first paint in a font at a resolution and its glyphs are
// kept (up to kMaxTexts texts, then all are forgotten).
class gdrLabelGlyphs {
public:
    static constexpr size_t kMaxTexts = size_t(1) << 13;

    // Shapes in the painter's font for its device from now on.
    void select(const QPainter& painter);
    // Paints an 8-bit text as QPainter::drawText does, its baseline
    // starting at (x, y), with the painter's pen.
    void draw(QPainter& painter, int32_t x, int32_t y, const char* text);

private:
    struct Shaped {
        QList<QGlyphRun> runs; // with their baseline at ascent
        qreal ascent = 0;
        // A text whose glyphs would paint otherwise than drawText: in a
        // decorated font, or with breaks or tabs.
        QString unshaped;
    };

    gdrFontTextCache<Shaped> m_shapes{kMaxTexts};
};
