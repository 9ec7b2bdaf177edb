#pragma once

#include "map/gdrLayerRenderer.h"

#include <cstdint>

class QFontMetrics;
class QString;

// How the label pass lays a label's lines and shadows around its anchor
// (x, baseline). The placement reserves what this paints, so that no label
// is painted over another.
class gdrLabelLayout {
public:
    // Deeper shadows than this would stall the frame.
    static constexpr int32_t kMaxEmboss = 64;

    // The shadow depth painted for a set's "Embossed".
    static int32_t embossDepth(int32_t embossed);
    // How far the second line's baseline lies below the first.
    static int32_t secondLineOffset(int32_t lineHeight) { return lineHeight - 2; }
    // Every pixel the lines and their shadows paint in the font: each line's
    // ink together with its advance from ascent to descent.
    static gdrLabelBox paintedBox(const QFontMetrics& metrics, const QString& line1,
                                  const QString& line2, int32_t lineHeight, int32_t embossed);
};
