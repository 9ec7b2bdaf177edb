#pragma once

#include "render/gdrFontTextCache.h"

#include <QFont>
#include <QFontMetrics>
#include <QRect>

#include <cstdint>

class QPaintDevice;

// Label texts measured in one font at one resolution. Every frame measures
// the same names again; each text is measured once per font and resolution
// and remembered (up to kMaxTexts texts, then all are forgotten).
class gdrLabelMetrics {
public:
    static constexpr size_t kMaxTexts = size_t(1) << 16;

    // What a label pass needs of one text.
    struct Measure {
        // Of its single-line bounding rectangle.
        int32_t width = 0;
        int32_t height = 0;
        // Every pixel the text paints with its baseline at 0: its ink
        // together with its advance from ascent to descent; empty for an
        // empty text.
        QRect ink;
    };

    // Measures in font on device (null: the screen) from now on.
    void select(const QFont& font, const QPaintDevice* device);
    // The measure of an 8-bit text in the selected font.
    const Measure& measure(const char* text);

private:
    gdrFontTextCache<Measure> m_measures{kMaxTexts};
    QFontMetrics m_metrics{QFont()};
};
