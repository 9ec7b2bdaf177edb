#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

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
    // The selected font at the selected resolution.
    const QFontMetrics& metrics() const { return m_metrics; }

private:
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    using Texts = std::unordered_map<std::string, Measure, TextHash, std::equal_to<>>;

    std::unordered_map<QString, Texts> m_fonts; // by font key and resolution
    Texts* m_texts = nullptr;
    size_t m_textCount = 0;
    QFontMetrics m_metrics{QFont()};
};
