#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The pictograms of the buttons, drawn as vector shapes on a 24 x 24 design
// grid and scaled into any box, so that every button shares one line weight
// and one visual language.
enum class demoGlyph {
    HistoryBack,
    HistoryNext,
    Copy,
    Print,
    Move,
    Zoom,
    Measure,
    Marker,
    Panel,
    Profile,
    SortName,
    SortTheme,
    SortRank,
    Close,
    Plus,
    Minus,
    ArrowUp,
    ArrowDown,
};

namespace demoGlyphs {

// Draws the glyph centred in box (the largest square that fits) in one colour.
void draw(QPainter& painter, demoGlyph glyph, const QRectF& box, const QColor& color);

} // namespace demoGlyphs
