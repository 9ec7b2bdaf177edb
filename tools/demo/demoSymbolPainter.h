#pragma once

#include <QColor>
#include <QImage>

#include <vector>

// Map symbols and pointers: the place symbols (in the result list, the pick
// menu, the legend and the map), the user marker, the legend's line and
// colour samples and the map cursors.
class demoSymbolPainter {
public:
    // Place class 1 (capital) to 5 (small place), drawn centred on a
    // transparent square; the symbols shrink with the class.
    static QImage placeSymbol(int placeClass, int side);
    // The user's marker: a small flag whose pole foot is the bottom-left
    // pixel (the marker's anchor).
    static QImage markerFlag(QSize size);
    static QImage countryName(int side); // "Aa": the country labels
    static QImage borderLine(int side);  // a dash-dot state border
    static QImage coastLine(int side);   // a blue coast
    static QImage riverLine(int side);   // a river widening downstream
    // A lake filled in the given colour within its dark shore.
    static QImage lake(int side, const QColor& water);
    static QImage colorSwatch(int side, const QColor& color);
    // The same box in stripes of the colours, left to right.
    static QImage colorSwatch(int side, const std::vector<QColor>& colors);
    static QImage placeCluster(int side); // the group of all places

    // An image composited onto a solid ground (for bitmaps without alpha).
    static QImage onGround(const QImage& symbol, const QColor& ground);
    // An 8-bit image with a colour table whose key colour (magenta) marks
    // the transparent pixels, as the map's icons are stored.
    static QImage keyed(const QImage& symbol);
    static QColor keyColor() { return QColor(255, 0, 255); }

    // Map cursors, 32 x 32, drawn around the centre (the hot spot): the
    // picture (black pixels are set) and its mask (black pixels are opaque).
    enum class Cursor {
        HandOpen,
        HandClosed,
        ScrollUp,
        ScrollRight,
        ScrollDown,
        ScrollLeft,
        Marker
    };
    static QImage cursorPicture(Cursor cursor);
    static QImage cursorBitmap(const QImage& picture);
    static QImage cursorMask(const QImage& picture);
};
