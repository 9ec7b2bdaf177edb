/*
 * Holds and persists one draw-parameter set of a layer: colours, pen, brush, icon, label font,
 * condition value, emboss and area-label ratio. readDescription and loadFile both go through
 * readKeys, which reads the cursor's block, with the label font, pen and brush in sub-blocks.
 * writeDescription writes the same keys back, so a later read restores the set. The renderer turns
 * the stored font into a QFont through applyLabelFont and toolkitWeight. The readers, each setter
 * and copyFrom end with markChanged, which tells the owning layer.
 */
#include "map/gdrDrawPara.h"

#include "core/gdrDescFile.h"
#include "map/gdrDescKeys.h"
#include "map/gdrLayer.h"

#include <QColor>

#include <cstdlib>

namespace {

// Takes the channels in red, green, blue order and sets alpha apart from setRgb.
gdrBgra rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    gdrBgra c;
    c.setRgb(r, g, b);
    c.alpha = a;
    return c;
}

// The key is read as text and converted with textToInt; only a missing key gives fallback.
int32_t readIntText(const gdrDescFile& desc, const QString& key, int32_t fallback) {
    QString text;
    return desc.readString(key, text) ? gdrDescFile::textToInt(text) : fallback;
}

void writeColor(gdrDescFile& desc, const QString& name, const gdrBgra& color) {
    desc.writeColor(name, color.value());
}

} // namespace

gdrDrawPara::gdrDrawPara()
    : m_drawColor(rgba(255, 255, 255, 255)), m_bkColor(rgba(255, 255, 255, 255)),
      m_penColor(rgba(0, 0, 255, 255)), m_brushColor(rgba(255, 0, 0, 255)),
      m_fontColor(rgba(0, 0, 0, 255)), m_faceName("Arial"), m_labelColor(rgba(255, 255, 255, 255)),
      m_embossColor(rgba(200, 200, 200, 255)) {}

void gdrDrawPara::markChanged() const {
    // A set without an owner reports no change.
    if (m_owner)
        m_owner->markChanged(true);
}

// ---------------------------------------------------------------- description

bool gdrDrawPara::readDescription(gdrDescFile& desc) {
    readKeys(desc);
    markChanged();
    return true;
}

void gdrDrawPara::readKeys(gdrDescFile& desc) {
    // m_iconMissing is set only when IsIconActive is true and an Icon block exists but its picture
    // fails to load. With no Icon block, both flags stay false.
    bool iconActive = false;
    desc.readBool(QStringLiteral("IsIconActive"), iconActive);
    m_iconActive = false;
    m_iconMissing = false;
    if (iconActive && desc.enterBlock(QStringLiteral("Icon"))) {
        m_iconActive = m_icon.readDescription(desc);
        m_iconMissing = !m_iconActive;
        desc.leaveBlock();
    }
    desc.readRgba(QStringLiteral("DrawColor"), m_drawColor);
    desc.readRgba(QStringLiteral("BkColor"), m_bkColor);
    desc.readRgba(QStringLiteral("LabelColor"), m_labelColor);
    if (desc.enterBlock(QStringLiteral("LabelFont"))) {
        readLabelFont(desc);
        desc.leaveBlock();
    }
    if (desc.enterBlock(QStringLiteral("DrawPen"))) {
        desc.readInt(QStringLiteral("Width"), m_penWidth);
        desc.readInt(QStringLiteral("Style"), m_penStyle);
        desc.readRgba(QStringLiteral("Color"), m_penColor);
        desc.leaveBlock();
    }
    if (desc.enterBlock(QStringLiteral("FillBrush"))) {
        desc.readInt(QStringLiteral("Style"), m_brushStyle);
        desc.readRgba(QStringLiteral("Color"), m_brushColor);
        desc.leaveBlock();
    }
    // The ratio and CondValue are reset before their reads, so they do not carry over from an
    // earlier read of this set; a new set starts from 0.75 and an empty condition.
    m_labelPolyRatio = 0.75;
    desc.readDouble(QStringLiteral("LabelPolyRatio"), m_labelPolyRatio);
    m_condValue.assign("");
    gdrDescKeys::readText(desc, QStringLiteral("CondValue"), m_condValue);
    desc.readInt(QStringLiteral("Embossed"), m_embossed);
    desc.readRgba(QStringLiteral("EmbossColor"), m_embossColor);
}

void gdrDrawPara::readLabelFont(gdrDescFile& desc) {
    // The font block's Color replaces the LabelColor read just before, and the font colour is set
    // to it too, so both colours are equal after a read.
    desc.readRgba(QStringLiteral("Color"), m_labelColor);
    m_fontColor = m_labelColor;
    // Any non-zero integer turns a flag on; a missing key keeps the current flag.
    m_italic = readIntText(desc, QStringLiteral("Italic"), m_italic) != 0;
    m_strikeOut = readIntText(desc, QStringLiteral("StrikeOut"), m_strikeOut) != 0;
    m_underline = readIntText(desc, QStringLiteral("Underline"), m_underline) != 0;
    QString text;
    if (desc.readString(QStringLiteral("Rotation"), text))
        m_rotation = gdrDescFile::textToDouble(text);
    // The size is made absolute in 64 bits and capped at INT32_MAX, so "-12" gives 12 and
    // -2147483648 gives 2147483647.
    const int64_t size = readIntText(desc, QStringLiteral("PointSize"), m_pointSize);
    m_pointSize = int32_t(std::min<int64_t>(std::llabs(size), INT32_MAX));
    // A missing Weight keeps the current weight. A stored 700 ends as 70, which toolkitWeight maps
    // to Bold.
    const int32_t weight = readIntText(desc, QStringLiteral("Weight"), m_weight);
    // Weights of the 100 to 900 scale are stored as read; they become 10 to 90.
    m_weight = weight > 100 ? weight / 10 : weight;
    // A missing FaceName keeps the current face, which is Arial for a new set.
    gdrDescKeys::readText(desc, QStringLiteral("FaceName"), m_faceName);
}

bool gdrDrawPara::writeDescription(gdrDescFile& desc) const {
    desc.writeBool(QStringLiteral("IsIconActive"), m_iconActive);
    // Only an active icon gets its block, matching the reader, which enters Icon only when
    // IsIconActive is true.
    if (m_iconActive && desc.createBlock(QStringLiteral("Icon"))) {
        m_icon.writeDescription(desc);
        desc.leaveBlock();
    }
    writeColor(desc, QStringLiteral("DrawColor"), m_drawColor);
    writeColor(desc, QStringLiteral("BkColor"), m_bkColor);
    writeColor(desc, QStringLiteral("LabelColor"), m_labelColor);
    if (desc.createBlock(QStringLiteral("LabelFont"))) {
        // The reader makes "Color" the label colour (and the font colour
        // follows it), so the colour the labels are drawn in is kept.
        writeColor(desc, QStringLiteral("Color"), m_labelColor);
        desc.writeInt(QStringLiteral("Italic"), m_italic ? 1 : 0);
        desc.writeInt(QStringLiteral("StrikeOut"), m_strikeOut ? 1 : 0);
        desc.writeInt(QStringLiteral("Underline"), m_underline ? 1 : 0);
        desc.writeDouble(QStringLiteral("Rotation"), m_rotation);
        desc.writeInt(QStringLiteral("PointSize"), m_pointSize);
        desc.writeInt(QStringLiteral("Weight"), m_weight);
        gdrDescKeys::writeText(desc, QStringLiteral("FaceName"), m_faceName);
        desc.leaveBlock();
    }
    if (desc.createBlock(QStringLiteral("DrawPen"))) {
        desc.writeInt(QStringLiteral("Width"), m_penWidth);
        desc.writeInt(QStringLiteral("Style"), m_penStyle);
        writeColor(desc, QStringLiteral("Color"), m_penColor);
        desc.leaveBlock();
    }
    if (desc.createBlock(QStringLiteral("FillBrush"))) {
        desc.writeInt(QStringLiteral("Style"), m_brushStyle);
        writeColor(desc, QStringLiteral("Color"), m_brushColor);
        desc.leaveBlock();
    }
    desc.writeDouble(QStringLiteral("LabelPolyRatio"), m_labelPolyRatio);
    gdrDescKeys::writeText(desc, QStringLiteral("CondValue"), m_condValue);
    desc.writeInt(QStringLiteral("Embossed"), m_embossed);
    writeColor(desc, QStringLiteral("EmbossColor"), m_embossColor);
    return true;
}

bool gdrDrawPara::loadFile(const char* path) {
    gdrDescFile desc;
    if (!desc.load(path))
        return false;
    // With no DrawPara block the cursor stays at the file's top, and readKeys reads the keys
    // there.
    desc.enterBlock(QStringLiteral("DrawPara"));
    readKeys(desc);
    desc.leaveBlock();
    markChanged();
    return true;
}

bool gdrDrawPara::saveFile(const char* path) const {
    gdrDescFile desc;
    // The keys go into a new top-level DrawPara block, which loadFile enters on read.
    if (!desc.createBlock(QStringLiteral("DrawPara")))
        return false;
    writeDescription(desc);
    desc.leaveBlock();
    return desc.save(path);
}

// ---------------------------------------------------------------- renderer side

QFont::Weight gdrDrawPara::toolkitWeight(int32_t weight) {
    // Midpoints between 25, 50, 63, 75 and 87 of the old scale.
    static const struct {
        int32_t upTo;
        QFont::Weight weight;
    } table[] = {
        {37, QFont::Light},
        {56, QFont::Normal},
        {68, QFont::DemiBold},
        {80, QFont::Bold},
    };
    // The bounds rise, so the first bound at or above the weight decides. For example, 40 gives
    // Normal (37 < 40 <= 56), 63 gives DemiBold, anything up to 37 (negatives included) gives
    // Light, and anything above 80 gives Black.
    for (const auto& row : table)
        if (weight <= row.upTo)
            return row.weight;
    return QFont::Black;
}

void gdrDrawPara::applyLabelFont(QFont& font) const {
    font.setFamily(m_faceName.toQString());
    // A size of 0 or less leaves the font's current point size.
    if (m_pointSize > 0)
        font.setPointSize(m_pointSize);
    font.setStrikeOut(m_strikeOut);
    font.setItalic(m_italic);
    font.setUnderline(m_underline);
    font.setWeight(toolkitWeight(m_weight));
}

void gdrDrawPara::labelColor(QColor& color) const {
    // Only RGB is taken from the label colour; QColor::setRgb's default makes the alpha 255
    // whatever the stored alpha is.
    color.setRgb(m_labelColor.red, m_labelColor.green, m_labelColor.blue);
}

// ---------------------------------------------------------------- setters

void gdrDrawPara::setLabelFont(const gdrBgra& color, int32_t pointSize, double rotation,
                               int32_t weight, bool italic, bool underline, bool strikeOut,
                               const char* faceName) {
    // Only the font colour changes here; the label colour stays. A null face name becomes empty.
    m_fontColor = color;
    m_pointSize = pointSize;
    m_rotation = rotation;
    m_weight = weight;
    m_italic = italic;
    m_underline = underline;
    m_strikeOut = strikeOut;
    m_faceName.assign(faceName ? faceName : "");
    markChanged();
}

void gdrDrawPara::setDrawPen(const gdrBgra& color, int32_t style, int32_t width) {
    m_penColor = color;
    m_penStyle = style;
    m_penWidth = width;
    markChanged();
}

void gdrDrawPara::setFillBrush(const gdrBgra& color, int32_t style) {
    m_brushColor = color;
    m_brushStyle = style;
    markChanged();
}

void gdrDrawPara::setLabelFontColor(const gdrBgra& color) {
    m_fontColor = color;
    markChanged();
}

void gdrDrawPara::setLabelColor(const gdrBgra& color) {
    m_labelColor = color;
    markChanged();
}

void gdrDrawPara::setCondValue(const char* value) {
    m_condValue.assign(value ? value : "");
    markChanged();
}

bool gdrDrawPara::setIcon(const char* path) {
    // A failed load turns the icon off. Clearing m_iconMissing stops the set from reporting a
    // described icon as lost.
    m_iconActive = m_icon.loadImage(path);
    m_iconMissing = false;
    markChanged();
    return m_iconActive;
}

void gdrDrawPara::setIconKeyColor(const gdrBgra& color, bool transparent) {
    gdrBgra key = color;
    key.alpha = transparent ? 0 : 255;
    m_icon.setAlphaColor(key);
    markChanged();
}

void gdrDrawPara::setLabelPolyRatio(double ratio) {
    m_labelPolyRatio = ratio;
    markChanged();
}

void gdrDrawPara::setEmbossColor(const gdrBgra& color) {
    m_embossColor = color;
    markChanged();
}

void gdrDrawPara::setEmbossDepth(int32_t depth) {
    m_embossed = depth;
    markChanged();
}

void gdrDrawPara::copyFrom(const gdrDrawPara& other) {
    m_drawColor = other.m_drawColor;
    m_bkColor = other.m_bkColor;
    m_penStyle = other.m_penStyle;
    m_penWidth = other.m_penWidth;
    m_penColor = other.m_penColor;
    m_brushStyle = other.m_brushStyle;
    m_brushColor = other.m_brushColor;
    m_fontColor = other.m_fontColor;
    m_pointSize = other.m_pointSize;
    m_rotation = other.m_rotation;
    m_weight = other.m_weight;
    m_italic = other.m_italic;
    m_underline = other.m_underline;
    m_strikeOut = other.m_strikeOut;
    m_faceName = other.m_faceName;
    m_condValue = other.m_condValue;
    // The icon is active afterwards only when this load succeeds, whatever the other set's flag
    // says.
    m_iconActive = m_icon.loadImage(other.m_icon.file().text());
    m_iconMissing = false;
    markChanged();
}
