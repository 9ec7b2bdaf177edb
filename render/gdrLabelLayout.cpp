/*
 * Works out every pixel a label's two lines and their diagonal shadow copy cover, so that the
 * placement can reserve exactly what the label pass paints.
 */
#include "render/gdrLabelLayout.h"

#include <QRect>

#include <algorithm>

int32_t gdrLabelLayout::embossDepth(int32_t embossed) {
    return std::clamp(embossed, -kMaxEmboss, kMaxEmboss);
}

gdrLabelBox gdrLabelLayout::paintedBox(const QRect& line1, const QRect& line2, int32_t lineHeight,
                                       int32_t embossed) {
    QRect lines = line1 | line2.translated(0, secondLineOffset(lineHeight));
    const int32_t depth = embossDepth(embossed);
    // The shadow is the lines shifted by depth on both axes, so a negative depth spreads the box
    // up and to the left.
    lines |= lines.translated(depth, depth);
    if (lines.isEmpty())
        return {};
    // Right and bottom are left + width and top + height, one past the last covered pixel.
    return {lines.left(), lines.top(), lines.left() + lines.width(), lines.top() + lines.height()};
}
