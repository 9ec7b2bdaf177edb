#include "render/gdrLabelGlyphs.h"

#include "core/gdrCodec.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <string_view>

namespace {

// Glyph runs draw their own underline and strike-out, not those of drawText.
bool decorated(const QFont& font) {
    return font.underline() || font.strikeOut() || font.overline();
}

// A layout breaks lines and tabs where drawText does not.
bool breaksLayout(QChar c) {
    return c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

void gdrLabelGlyphs::select(const QPainter& painter) {
    // Shaping also follows the writing direction drawText would take.
    m_shapes.select(painter.font(), painter.device(), int(painter.layoutDirection()));
}

void gdrLabelGlyphs::draw(QPainter& painter, int32_t x, int32_t y, const char* text) {
    if (!m_shapes.selected())
        select(painter);
    const Shaped& shaped = m_shapes.find(text, [&painter](std::string_view bytes) {
        const QString unicode = gdrCodec::toUnicode(bytes.data(), qsizetype(bytes.size()));
        if (decorated(painter.font()) || std::any_of(unicode.begin(), unicode.end(), breaksLayout))
            return Shaped{{}, 0, unicode};
        // One unwrapped line, shaped as drawText shapes it.
        QTextLayout layout(unicode, painter.font(), painter.device());
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(painter.layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (!line.isValid())
            return Shaped{};
        line.setNumColumns(int(unicode.size()));
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        return Shaped{layout.glyphRuns(), line.ascent(), {}};
    });
    if (!shaped.unshaped.isEmpty())
        painter.drawText(x, y, shaped.unshaped);
    for (const QGlyphRun& run : shaped.runs)
        painter.drawGlyphRun(QPointF(x, y - shaped.ascent), run);
}
