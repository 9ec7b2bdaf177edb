#include "render/gdrLabelMetrics.h"

#include "core/gdrCodec.h"

#include <QPaintDevice>

void gdrLabelMetrics::select(const QFont& font, const QPaintDevice* device) {
    // Text metrics follow the font and the device's vertical resolution.
    const int dpi = device ? device->logicalDpiY() : 0;
    m_metrics = device ? QFontMetrics(font, device) : QFontMetrics(font);
    m_texts = &m_fonts[font.key() + u'@' + QString::number(dpi)];
}

const gdrLabelMetrics::Measure& gdrLabelMetrics::measure(const char* text) {
    const std::string_view bytes(text ? text : "");
    if (!m_texts)
        select(QFont(), nullptr);
    if (const auto found = m_texts->find(bytes); found != m_texts->end())
        return found->second;
    if (m_textCount >= kMaxTexts) {
        for (auto& [key, texts] : m_fonts)
            texts.clear();
        m_textCount = 0;
    }
    const QString line = gdrCodec::toUnicode(bytes.data(), qsizetype(bytes.size()));
    Measure measure;
    const QRect box = m_metrics.boundingRect(QRect(), Qt::TextSingleLine, line);
    measure.width = box.width();
    measure.height = box.height();
    // The ink, antialiasing included, may reach beyond the advance (italics,
    // overhangs) and the advance beyond the ink (blanks).
    if (!line.isEmpty())
        measure.ink =
            m_metrics.boundingRect(line) |
            QRect(0, -m_metrics.ascent(), m_metrics.horizontalAdvance(line), m_metrics.height());
    ++m_textCount;
    return m_texts->emplace(bytes, measure).first->second;
}
