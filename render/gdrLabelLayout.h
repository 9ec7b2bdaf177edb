#pragma once

#include "map/gdrLayerRenderer.h"

#include <cstdint>

class QRect;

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
    // Every pixel the lines and their shadows paint, from what each line
    // paints with its baseline at 0 (gdrLabelMetrics::Measure::ink).
    static gdrLabelBox paintedBox(const QRect& line1, const QRect& line2, int32_t lineHeight,
                                  int32_t embossed);
};
