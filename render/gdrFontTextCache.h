#pragma once

#include <QFont>
#include <QPaintDevice>
#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// What label passes work out for each 8-bit text in one font at one
// resolution. Every frame handles the same names again; each text's value
// is made once per font and kept (up to maxTexts texts, then all are
// forgotten).
template <typename Value> class gdrFontTextCache {
public:
    explicit gdrFontTextCache(size_t maxTexts) : m_maxTexts(maxTexts) {}
    // The selection points into the cache's own storage.
    gdrFontTextCache(const gdrFontTextCache&) = delete;
    gdrFontTextCache& operator=(const gdrFontTextCache&) = delete;

    // Whether a font was selected.
    bool selected() const { return m_texts != nullptr; }
    // Works in font on device (null: the screen) from now on; variant
    // tells apart what else the values depend on.
    void select(const QFont& font, const QPaintDevice* device, int variant = 0) {
        // Text shapes and metrics follow the font and the device's vertical resolution.
        const int dpi = device ? device->logicalDpiY() : 0;
        m_texts =
            &m_fonts[font.key() + u'@' + QString::number(dpi) + u'@' + QString::number(variant)];
    }
    // The value of text in the selected font, made by make(text) on its first use.
    template <typename Make> const Value& find(const char* text, Make&& make) {
        const std::string_view bytes(text ? text : "");
        if (const auto found = m_texts->find(bytes); found != m_texts->end())
            return found->second;
        if (m_textCount >= m_maxTexts) {
            for (auto& [key, texts] : m_fonts)
                texts.clear();
            m_textCount = 0;
        }
        Value value = make(bytes);
        ++m_textCount;
        return m_texts->emplace(bytes, std::move(value)).first->second;
    }

private:
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    using Texts = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

    size_t m_maxTexts;
    std::unordered_map<QString, Texts> m_fonts; // by font, resolution and variant
    Texts* m_texts = nullptr;
    size_t m_textCount = 0;
};
