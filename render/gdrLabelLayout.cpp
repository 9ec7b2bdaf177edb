#include "render/gdrLabelLayout.h"

#include <QFontMetrics>
#include <QRect>
#include <QString>

#include <algorithm>

namespace {

// The ink, antialiasing included, may reach beyond the advance (italics,
// overhangs) and the advance beyond the ink (blanks).
QRect lineRect(const QFontMetrics& metrics, const QString& text, int32_t baselineOffset) {
    if (text.isEmpty())
        return {};
    const QRect advance(0, -metrics.ascent(), metrics.horizontalAdvance(text), metrics.height());
    return (metrics.boundingRect(text) | advance).translated(0, baselineOffset);
}

} // namespace

int32_t gdrLabelLayout::embossDepth(int32_t embossed) {
    return std::clamp(embossed, -kMaxEmboss, kMaxEmboss);
}

gdrLabelBox gdrLabelLayout::paintedBox(const QFontMetrics& metrics, const QString& line1,
                                       const QString& line2, int32_t lineHeight, int32_t embossed) {
    QRect lines =
        lineRect(metrics, line1, 0) | lineRect(metrics, line2, secondLineOffset(lineHeight));
    const int32_t depth = embossDepth(embossed);
    lines |= lines.translated(depth, depth);
    if (lines.isEmpty())
        return {};
    return {lines.left(), lines.top(), lines.left() + lines.width(), lines.top() + lines.height()};
}
