/*
 * Measures label texts with QFontMetrics in the selected font and device and keeps each result in
 * the font-keyed cache, so a name repeated every frame is measured once.
 */
#include "render/gdrLabelMetrics.h"

#include "core/gdrCodec.h"

#include <QPaintDevice>

#include <string_view>

void gdrLabelMetrics::select(const QFont& font, const QPaintDevice* device) {
    // Without a device, the metrics use the screen's resolution.
    m_metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
    m_measures.select(font, device);
}

const gdrLabelMetrics::Measure& gdrLabelMetrics::measure(const char* text) {
    // A measure asked for before any select uses the default font on the screen.
    if (!m_measures.selected())
        select(QFont(), nullptr);
    return m_measures.find(text, [this](std::string_view bytes) {
        const QString line = gdrCodec::toUnicode(bytes.data(), qsizetype(bytes.size()));
        Measure measure;
        const QRect box = m_metrics.boundingRect(QRect(), Qt::TextSingleLine, line);
        measure.width = box.width();
        measure.height = box.height();
        // The ink, antialiasing included, may reach beyond the advance
        // (italics, overhangs) and the advance beyond the ink (blanks).
        if (!line.isEmpty())
            measure.ink = m_metrics.boundingRect(line) |
                          QRect(0, -m_metrics.ascent(), m_metrics.horizontalAdvance(line),
                                m_metrics.height());
        return measure;
    });
}
