/*
 * Converts colours between four float channels and the engine's byte forms: packed ARGB, 15- and
 * 16-bit RGB, BGR and BGRA byte order, decimal text, and four raw floats in a map file. Every byte
 * form goes through byteFromChannel, so all of them truncate and wrap the same way. Average,
 * multiply and scale work on the floats and may leave channels outside 0 to 1 until they are
 * packed.
 */
#include "core/gdrColor.h"

#include "core/gdrDialogProvider.h"
#include "core/gdrMapFile.h"
#include "core/gdrString.h"
#include "core/gdrUtil.h"

#include <QColor>
#include <cmath>

namespace {

float channelFromByte(uint8_t v) {
    // 0 maps to 0.0 and 255 to 1.0, and byteFromChannel turns 1.0 back into 255.
    return float(v) / 255.0f;
}

// x * 255 truncated towards zero, taken modulo 256. Out-of-range channels
// (after scale or multiply) wrap as the packed forms expect; values that have
// no integer part to wrap give 0.
uint8_t byteFromChannel(float x) {
    // For example, 0.5 gives 127.5, which truncates to 127, and 1.5 gives 382.5, which truncates
    // to 382 and wraps to 126.
    const double v = std::trunc(double(x) * 255.0);
    if (!std::isfinite(v))
        return 0;
    // A negative value keeps its sign through fmod and the mask then wraps it, so -0.5 gives -127,
    // which ends as 129.
    return uint8_t(int32_t(std::fmod(v, 256.0)) & 0xFF);
}

float fromBits(uint32_t value, int shift, uint32_t mask) {
    // Scales the field by its own maximum, so a full 5-bit field of 31 gives 1.0 and 16 gives
    // about 0.516.
    return float((value >> shift) & mask) / float(mask);
}

} // namespace

gdrColor gdrColor::fromDoubles(double r, double g, double b, double a) {
    gdrColor c;
    c.set(r, g, b, a);
    return c;
}

const std::array<gdrColor, 8>& gdrColor::constants() {
    static const std::array<gdrColor, 8> colors = {
        fromBytes(0, 0, 32, 255), fromBytes(210, 210, 255, 255), fromBytes(210, 210, 255, 255),
        fromBytes(0, 0, 0, 255),  fromBytes(0, 0, 0, 255),       fromBytes(210, 210, 210, 255),
        fromBytes(0, 0, 64, 255), fromBytes(255, 0, 0, 255),
    };
    return colors;
}

gdrColor gdrColor::fromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    gdrColor c;
    c.setBytes(r, g, b, a);
    return c;
}

void gdrColor::set(double r, double g, double b, double a) {
    m_red = float(r);
    m_green = float(g);
    m_blue = float(b);
    m_alpha = float(a);
}

void gdrColor::setBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    m_red = channelFromByte(r);
    m_green = channelFromByte(g);
    m_blue = channelFromByte(b);
    m_alpha = channelFromByte(a);
}

void gdrColor::copy(const gdrColor& other) {
    m_red = other.m_red;
    m_green = other.m_green;
    m_blue = other.m_blue;
    m_alpha = other.m_alpha;
}

void gdrColor::getRgb(float& r, float& g, float& b) const {
    r = m_red;
    g = m_green;
    b = m_blue;
}

void gdrColor::getRgba(float& r, float& g, float& b, float& a) const {
    getRgb(r, g, b);
    a = m_alpha;
}

uint32_t gdrColor::toArgb() const {
    // Each channel becomes one truncated byte, so opaque pure red (1, 0, 0, 1) gives 0xFFFF0000.
    return uint32_t(byteFromChannel(m_alpha)) << 24 | uint32_t(byteFromChannel(m_red)) << 16 |
           uint32_t(byteFromChannel(m_green)) << 8 | uint32_t(byteFromChannel(m_blue));
}

// Keeps the top 5 bits of each byte in bits 14 to 10, 9 to 5 and 4 to 0; bit 15 stays 0 and alpha
// is dropped.
void gdrColor::toRgb555(uint16_t* out) const {
    *out = uint16_t((byteFromChannel(m_red) >> 3) << 10 | (byteFromChannel(m_green) >> 3) << 5 |
                    byteFromChannel(m_blue) >> 3);
}

uint16_t gdrColor::rgb565() const {
    // Green keeps 6 bits and the others 5, so white packs to 0xFFFF.
    return uint16_t((byteFromChannel(m_red) >> 3) << 11 | (byteFromChannel(m_green) >> 2) << 5 |
                    byteFromChannel(m_blue) >> 3);
}

void gdrColor::toRgb24(uint8_t* out) const {
    // The byte order is blue, green, red, matching fromRgb24.
    out[0] = byteFromChannel(m_blue);
    out[1] = byteFromChannel(m_green);
    out[2] = byteFromChannel(m_red);
}

void gdrColor::toBgra(uint8_t* out) const {
    toRgb24(out);
    out[3] = byteFromChannel(m_alpha);
}

void gdrColor::fromRgb555(uint16_t value) {
    m_red = fromBits(value, 10, 31);
    m_green = fromBits(value, 5, 31);
    m_blue = fromBits(value, 0, 31);
    m_alpha = 1.0f;
}

void gdrColor::fromRgb565(uint16_t value) {
    m_red = fromBits(value, 11, 31);
    m_green = fromBits(value, 5, 63);
    m_blue = fromBits(value, 0, 31);
    m_alpha = 1.0f;
}

void gdrColor::fromRgb24(const uint8_t* bytes) {
    m_blue = channelFromByte(bytes[0]);
    m_green = channelFromByte(bytes[1]);
    m_red = channelFromByte(bytes[2]);
    m_alpha = 1.0f;
}

void gdrColor::fromBgra(const uint8_t* bytes) {
    fromRgb24(bytes);
    m_alpha = channelFromByte(bytes[3]);
}

void gdrColor::toQColor(QColor& out) const {
    out = QColor(QRgb(toArgb())); // the toolkit colour keeps red, green and blue
}

double gdrColor::luminance() const {
    const double r = m_red;
    const double g = m_green;
    const double b = m_blue;
    // The root mean square of the three channels, with alpha ignored: white gives 1.0 and pure red
    // gives sqrt(1/3), about 0.577.
    return std::sqrt((r * r + g * g + b * b) / 3.0);
}

int32_t gdrColor::compareLuminance(const gdrColor& other) const {
    const double own = luminance();
    const double theirs = other.luminance();
    if (own > theirs)
        return 1;
    return own < theirs ? -1 : 0;
}

void gdrColor::average(const gdrColor& other) {
    m_red = (m_red + other.m_red) / 2.0f;
    m_green = (m_green + other.m_green) / 2.0f;
    m_blue = (m_blue + other.m_blue) / 2.0f;
    m_alpha = (m_alpha + other.m_alpha) / 2.0f;
}

void gdrColor::multiply(const gdrColor& other) {
    m_red *= other.m_red;
    m_green *= other.m_green;
    m_blue *= other.m_blue;
    m_alpha *= other.m_alpha;
}

void gdrColor::scale(double factor) {
    m_red = float(m_red * factor);
    m_green = float(m_green * factor);
    m_blue = float(m_blue * factor);
    m_alpha = float(m_alpha * factor);
}

void gdrColor::toText(gdrString& out) const {
    // The decimal of the packed ARGB, so opaque black is written as 4278190080.
    out.format("%u", unsigned(toArgb()));
}

void gdrColor::fromText(const gdrString& text) {
    // Only the low 32 bits of the parsed number are kept, and they are read in the 0xAARRGGBB
    // layout that toText writes.
    const auto argb = uint32_t(uint64_t(gdrUtil::parseInteger(text.text())));
    setBytes(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
}

bool gdrColor::writePayload(gdrMapFile& file) const {
    // Writes red, green, blue and alpha as four floats, the order readPayload reads back.
    return file.writeFloat(m_red) && file.writeFloat(m_green) && file.writeFloat(m_blue) &&
           file.writeFloat(m_alpha);
}

// All four channels or none: a damaged payload leaves the colour as it was.
bool gdrColor::readPayload(gdrMapFile& file) {
    float c[4];
    for (float& channel : c) {
        if (file.readFloat(&channel) < 0)
            return false;
    }
    m_red = c[0];
    m_green = c[1];
    m_blue = c[2];
    m_alpha = c[3];
    return true;
}

bool gdrColor::edit() {
    gdrDialogProvider* dialogs = gdrDialogProvider::instance();
    if (!dialogs)
        return true;
    // The dialog starts opaque on the current colour. A chosen colour changes only red, green and
    // blue, so alpha survives the edit, and no choice changes nothing.
    const uint32_t initial = 0xFF000000u | (toArgb() & 0x00FFFFFFu);
    if (const std::optional<uint32_t> chosen = dialogs->color(initial)) {
        m_red = channelFromByte(uint8_t(*chosen >> 16));
        m_green = channelFromByte(uint8_t(*chosen >> 8));
        m_blue = channelFromByte(uint8_t(*chosen));
    }
    return true;
}

void gdrBgra::toQColor(QColor& out) const {
    // Alpha is not passed on, so the QColor is opaque.
    out = QColor(red, green, blue);
}
