#pragma once

#include "tools/demo/demoGlyphs.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

// Draws the interface's widget images: buttons in their three states,
// check boxes and radio buttons, scroll-bar and slider parts and the
// background pictures of the search control, zoom control, overview map
// and lighting dialog. Every image is opaque (the files are bitmaps) and
// painted onto the colour of the place where the widget sits.
class demoWidgetPainter {
public:
    enum class State { Normal, Down, Disabled };

    // A square-cornered glyph button of the tool strip (on light blue).
    static QImage toolButton(QSize size, demoGlyph glyph, State state, const QColor& ground);
    // A small glyph with a word, as the sort buttons of the search control.
    static QImage labelButton(QSize size, demoGlyph glyph, const QString& label, State state,
                              const QColor& ground);
    // A pill with a bold word ("GO").
    static QImage textPill(QSize size, const QString& text, State state, const QColor& ground);
    // The tiny minus and plus buttons of the zoom control.
    static QImage stepButton(QSize size, bool plus, State state, const QColor& ground);
    // The close button of the dialogs' bottom bar.
    static QImage closeButton(QSize size, State state);

    static QImage checkBox(int side, bool checked, bool enabled, const QColor& ground,
                           const QColor& frame);
    static QImage radioButton(int side, bool checked, bool enabled, const QColor& ground);
    static QImage scrollArrow(int side, bool up, State state);
    static QImage scrollThumb(QSize size);
    static QImage sliderHandle(QSize size);

    // The lighting dialog's compass rose and its direction buttons, whose
    // letter is one of "N", "O", "S", "W".
    static QImage windRose(int side);
    static QImage directionButton(int side, const QString& letter, State state);

    static QImage searchControlBackground(QSize size);
    static QImage zoomFieldBackground(QSize size);
    static QImage zoomSliderBackground(QSize size);
    // The frame around the overview map; mapArea is where the map goes.
    static QImage overviewBackground(QSize size, const QRect& mapArea);
};
