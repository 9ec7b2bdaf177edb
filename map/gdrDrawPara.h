#pragma once

#include "core/gdrColor.h"
#include "core/gdrString.h"
#include "map/gdrIcon.h"

#include <QFont>

#include <cstdint>

class QColor;
class gdrDescFile;
class gdrLayer;

// How a layer draws the objects a condition value selects: colours, pen and
// brush, point symbol, label font and colour, emboss shadow and the area
// label ratio. Every setter reports the change to the owner layer.
class gdrDrawPara {
public:
    static constexpr int32_t kPenNone = 6;
    static constexpr int32_t kBrushNone = 1;

    gdrDrawPara();
    gdrDrawPara(const gdrDrawPara&) = delete;
    gdrDrawPara& operator=(const gdrDrawPara&) = delete;

    gdrLayer* owner() const { return m_owner; }
    void setOwner(gdrLayer* owner) { m_owner = owner; }

    // --- description ---
    // The set's keys of the cursor's block (a child of "DrawParas"); true.
    bool readDescription(gdrDescFile& desc);
    // The same keys, so that a read gives the set back; true.
    bool writeDescription(gdrDescFile& desc) const;
    // A file holding the keys in a block "DrawPara" (read: or at its top).
    bool loadFile(const char* path);
    bool saveFile(const char* path) const;

    // --- state ---
    void setActive(bool active) { m_active = active; }
    bool isActive() const { return m_active; }
    bool isIconActive() const { return m_iconActive; }
    // The description asked for an icon whose picture did not load: a
    // description written now would lose it.
    bool isIconMissing() const { return m_iconMissing; }
    const gdrIcon& icon() const { return m_icon; }
    int32_t iconWidth() const { return m_icon.width(); }
    int32_t iconHeight() const { return m_icon.height(); }

    // --- what the renderer reads ---
    // Family, point size, strike-out, italic, underline and weight, in this
    // order (rotation and the font colour are not applied).
    void applyLabelFont(QFont& font) const;
    void labelColor(QColor& color) const;
    const gdrBgra& labelColorValue() const { return m_labelColor; }
    const gdrBgra& embossColor() const { return m_embossColor; }
    int32_t embossDepth() const { return m_embossed; }
    bool isBrushEmpty() const { return m_brushStyle == kBrushNone; }
    bool isPenStyle6() const { return m_penStyle == kPenNone; }
    const gdrBgra& bkColor() const { return m_bkColor; }
    int32_t penStyle() const { return m_penStyle; }
    int32_t penWidth() const { return m_penWidth; }
    const gdrBgra& penColor() const { return m_penColor; }
    int32_t brushStyle() const { return m_brushStyle; }
    const gdrBgra& brushColor() const { return m_brushColor; }
    const gdrBgra& fontColor() const { return m_fontColor; }
    int32_t pointSize() const { return m_pointSize; }
    double rotation() const { return m_rotation; }
    int32_t weight() const { return m_weight; }
    bool isItalic() const { return m_italic; }
    bool isUnderline() const { return m_underline; }
    bool isStrikeOut() const { return m_strikeOut; }
    const gdrString& faceName() const { return m_faceName; }
    const gdrString& condValue() const { return m_condValue; }
    double labelPolyRatio() const { return m_labelPolyRatio; }

    // --- setters (each marks the database changed) ---
    void setLabelFont(const gdrBgra& color, int32_t pointSize, double rotation, int32_t weight,
                      bool italic, bool underline, bool strikeOut, const char* faceName);
    void setDrawPen(const gdrBgra& color, int32_t style, int32_t width);
    void setFillBrush(const gdrBgra& color, int32_t style);
    void setLabelFontColor(const gdrBgra& color);
    void setLabelColor(const gdrBgra& color);
    void setCondValue(const char* value);
    // Loads the symbol; IsIconActive becomes the result.
    bool setIcon(const char* path);
    // Alpha byte 0 (transparent) when the flag is set, 255 otherwise.
    void setIconKeyColor(const gdrBgra& color, bool transparent);
    void setLabelPolyRatio(double ratio);
    void setEmbossColor(const gdrBgra& color);
    void setEmbossDepth(int32_t depth);

    // Colours, pen, brush, the whole label font and CondValue; the icon is
    // loaded again from the other set's file. LabelColor, the emboss, the
    // ratio and the active flag stay.
    void copyFrom(const gdrDrawPara& other);

    // The weight of the old toolkit scale (0 to 99: 25 light, 50 normal, 63
    // demibold, 75 bold, 87 black; stored 400 and 700 read as 40 and 70)
    // on the toolkit's scale, by the nearest of those five.
    static QFont::Weight toolkitWeight(int32_t weight);

private:
    void markChanged() const;
    void readKeys(gdrDescFile& desc);
    void readLabelFont(gdrDescFile& desc);

    gdrLayer* m_owner = nullptr;
    gdrBgra m_drawColor;
    gdrBgra m_bkColor;
    int32_t m_penStyle = 1;
    int32_t m_penWidth = 1;
    gdrBgra m_penColor;
    int32_t m_brushStyle = 0;
    gdrBgra m_brushColor;
    gdrIcon m_icon;
    bool m_iconActive = false;
    bool m_iconMissing = false;
    gdrBgra m_fontColor;
    int32_t m_pointSize = 9;
    double m_rotation = 0;
    int32_t m_weight = 4;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strikeOut = false;
    gdrString m_faceName;
    gdrBgra m_labelColor;
    gdrString m_condValue;
    gdrBgra m_embossColor;
    int32_t m_embossed = 0;
    bool m_active = true;
    double m_labelPolyRatio = 0;
};
