#pragma once

#include "core/gdrColor.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class gdrDescFile;

// The relief light: a light direction, a height amplification and a table of
// light intensities over the height steps to the right and lower neighbour of
// a pixel. The table (256 x 256 doubles, row j, column i at j * 256 + i) is
// rebuilt whenever the angles change; shaders with the default angles share
// one built-in table, so construction is cheap.
class gdrHeightColorShader {
public:
    static constexpr int32_t kTableSide = 256;
    static constexpr double kMaxHeightScale = 1 << 20;
    using Table = std::array<double, kTableSide * kTableSide>;

    gdrHeightColorShader();
    gdrHeightColorShader(const gdrHeightColorShader&) = delete;
    gdrHeightColorShader& operator=(const gdrHeightColorShader&) = delete;
    virtual ~gdrHeightColorShader();

    // V below 0 becomes 0. Rebuilds the table.
    void setLightAngles(double u, double v);
    void lightAngles(double& u, double& v) const {
        u = m_lightUAngle;
        v = m_lightVAngle;
    }
    double heightAmp() const { return m_heightAmp; }
    // heightScale := 255 / (32768 / amp), 0 when that divisor is 0 (or not a
    // number), and kept within +-kMaxHeightScale.
    void setHeightAmp(double amp);
    double heightScale() const { return m_heightScale; }

    // The height range of the card in use (kept for the database; shading
    // does not read it).
    void setHeightRange(int32_t minHeight, int32_t maxHeight) {
        m_minHeight = minHeight;
        m_maxHeight = maxHeight;
    }
    void heightRange(int32_t& minHeight, int32_t& maxHeight) const {
        minHeight = m_minHeight;
        maxHeight = m_maxHeight;
    }

    const double* table() const { return m_table->data(); }
    double intensityAt(int32_t row, int32_t column) const {
        return (*m_table)[size_t((row & 0xFF) * kTableSide + (column & 0xFF))];
    }

    // Shades colour by the heights of a pixel (h0), its right (h1) and its
    // lower neighbour (h2): card heights, or interpolated ones. Steps beyond
    // the table wrap around (the low byte of the index is taken). Alpha of
    // out is not written.
    bool shade(double h0, double h1, double h2, gdrBgra color, gdrBgra& out) const {
        apply(intensity(h0, h1, h2), color, out);
        return true;
    }
    // As shade, with the intensity multiplied by factor (kept within 0 .. 1).
    bool shadeDimmed(double h0, double h1, double h2, gdrBgra color, gdrBgra& out,
                     double factor) const {
        const double s = intensity(h0, h1, h2) * factor;
        apply(s > 0 ? (s < 1 ? s : 1) : 0, color, out);
        return true;
    }

    // False, nothing changed, without the block; else reads "HeightAmp",
    // "LightAmp", "LightUAngle", "LightVAngle" (a missing key keeps its value)
    // and rebuilds the table.
    bool readDescription(gdrDescFile& desc, const QString& blockName);
    // Creates (or enters) the block and writes the four keys; false only when
    // the block cannot be made.
    bool writeDescription(gdrDescFile& desc, const QString& blockName) const;

private:
    int32_t stepIndex(double from, double to) const {
        // Height steps up to 2^32 times the bounded scale stay far inside
        // int64, so the truncation is defined for every card height.
        return int32_t(int64_t((to - from) * m_heightScale + 128.0) & 0xFF);
    }
    double intensity(double h0, double h1, double h2) const {
        return (*m_table)[size_t(stepIndex(h0, h1) * kTableSide + stepIndex(h0, h2))];
    }
    static void apply(double s, gdrBgra color, gdrBgra& out) {
        out.red = uint8_t(color.red * s);
        out.green = uint8_t(color.green * s);
        out.blue = uint8_t(color.blue * s);
    }
    void rebuildTable();

    std::shared_ptr<const Table> m_table;
    double m_lightUAngle;
    double m_lightVAngle;
    double m_heightAmp = 1.0;
    double m_heightScale = 255.0 / 32768.0;
    double m_lightAmp = 1.0;
    int32_t m_minHeight = -32767;
    int32_t m_maxHeight = 32767;
};
