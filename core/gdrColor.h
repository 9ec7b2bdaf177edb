#pragma once

#include "core/gdrValue.h"

#include <array>
#include <cstdint>

class QColor;

// Colour of four floats from 0 to 1. A byte channel v maps to v / 255; a float
// maps back to a byte as x * 255 truncated (no rounding, no clamping); packed
// values are 0xAARRGGBB with each channel taken modulo 256.
class gdrColor : public gdrValue {
public:
    gdrColor() = default;
    static gdrColor fromDoubles(double r, double g, double b, double a);
    static gdrColor fromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

    int32_t typeId() const override { return 8; }
    int32_t byteSize() const override { return 24; }
    void toText(gdrString& out) const override;
    void fromText(const gdrString& text) override;
    bool readPayload(gdrMapFile& file) override;
    bool writePayload(gdrMapFile& file) const override;

    void set(double r, double g, double b, double a);
    void setBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void copy(const gdrColor& other);
    void getRgb(float& r, float& g, float& b) const;
    void getRgba(float& r, float& g, float& b, float& a) const;
    float red() const { return m_red; }
    float green() const { return m_green; }
    float blue() const { return m_blue; }
    float alpha() const { return m_alpha; }

    uint32_t toArgb() const;
    void getArgb(uint32_t* out) const { *out = toArgb(); }
    void toRgb555(uint16_t* out) const;
    void toRgb565(uint16_t* out) const { *out = rgb565(); }
    uint16_t rgb565() const;
    void toRgb24(uint8_t* out) const;
    void toBgra(uint8_t* out) const;
    void fromRgb555(uint16_t value);
    void fromRgb565(uint16_t value);
    void fromRgb24(const uint8_t* bytes);
    void fromBgra(const uint8_t* bytes);
    void setBgra(const uint8_t* bytes) { fromBgra(bytes); }
    void toQColor(QColor& out) const;

    double luminance() const;
    int32_t compareLuminance(const gdrColor& other) const;
    void average(const gdrColor& other);
    void multiply(const gdrColor& other);
    void scale(double factor);

    void textForm(gdrString& out) const { toText(out); }
    void setFromText(const gdrString& text) { fromText(text); }
    // The colour dialog (through the installed dialog provider); true always.
    bool edit();

    // The engine's eight constant colours, opaque: a deep and a dark blue,
    // a pale blue (twice), black (twice), light grey and red.
    static const std::array<gdrColor, 8>& constants();

private:
    float m_blue = 0;
    float m_green = 0;
    float m_red = 0;
    float m_alpha = 0;
};

// The compact 4-byte colour of records, render targets and description-file
// colour blocks: bytes blue, green, red, alpha (0xAARRGGBB little-endian).
struct gdrBgra {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t alpha = 0;

    void setRgb(uint8_t r, uint8_t g, uint8_t b) {
        red = r;
        green = g;
        blue = b;
    }
    void setValue(uint32_t argb) {
        blue = uint8_t(argb);
        green = uint8_t(argb >> 8);
        red = uint8_t(argb >> 16);
        alpha = uint8_t(argb >> 24);
    }
    uint32_t value() const {
        return uint32_t(blue) | uint32_t(green) << 8 | uint32_t(red) << 16 | uint32_t(alpha) << 24;
    }
    void toQColor(QColor& out) const;
};
static_assert(sizeof(gdrBgra) == 4);
