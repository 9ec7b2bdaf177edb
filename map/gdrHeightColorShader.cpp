/*
 * Builds and shares the light-intensity tables of the relief shader and reads or writes its
 * settings in a description block. buildTable turns two angles into a light vector and fills 256 x
 * 256 intensities clipped to 0 .. 1. defaultTable builds the default-angle table once and hands
 * the same shared pointer to every shader that keeps the default angles. rebuildTable chooses
 * between the two, so every change of angles, by setter or by description, must end in it.
 */
#include "map/gdrHeightColorShader.h"

#include "core/gdrDescFile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

using Table = gdrHeightColorShader::Table;

// Both angles start here; rebuildTable compares exactly against this value to pick the shared
// table.
constexpr double kDefaultAngle = std::numbers::pi / 4;

std::shared_ptr<const Table> buildTable(double u, double v) {
    // With u = v = pi/4 the vector is (0.5, -0.707, 0.5).
    double light[3] = {std::cos(u) * std::cos(v), -std::sin(v), std::cos(v) * std::sin(u)};
    const double length =
        std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]);
    // For finite angles the length is already 1; a NaN length fails the test and leaves the
    // components as they are.
    if (length > 0) {
        for (double& component : light)
            component /= length;
    }
    auto table = std::make_shared<Table>();
    // The normal of a slope step (j - 127) to the right and (i - 127) down is
    // (P, -255^2, Q).
    constexpr double kDown = 65025.0;
    for (int32_t j = 0; j < gdrHeightColorShader::kTableSide; ++j) {
        // Row j is the step to the right neighbour; j = 128 gives p = 5100.
        const double p = 255.0 * 20.0 * (j - 127);
        for (int32_t i = 0; i < gdrHeightColorShader::kTableSide; ++i) {
            const double q = 255.0 * 20.0 * (i - 127);
            // The cosine between slope normal and light: on flat ground (j = i = 127) it is
            // -light[1] = sin(v), 0.707 for the default angles.
            const double value = (p * light[0] + q * light[2] - kDown * light[1]) /
                                 std::sqrt(p * p + q * q + kDown * kDown);
            // Written so that a NaN (angles read as "nan") gives 0.
            (*table)[size_t(j * gdrHeightColorShader::kTableSide + i)] =
                value > 0 ? (value < 1 ? value : 1) : 0;
        }
    }
    return table;
}

const std::shared_ptr<const Table>& defaultTable() {
    // Built on the first call; every default shader holds this same table.
    static const std::shared_ptr<const Table> table = buildTable(kDefaultAngle, kDefaultAngle);
    return table;
}

} // namespace

gdrHeightColorShader::gdrHeightColorShader()
    : m_table(defaultTable()), m_lightUAngle(kDefaultAngle), m_lightVAngle(kDefaultAngle) {}

gdrHeightColorShader::~gdrHeightColorShader() = default;

void gdrHeightColorShader::rebuildTable() {
    // Exact comparison: angles read back with any rounding difference get a table of their own.
    m_table = m_lightUAngle == kDefaultAngle && m_lightVAngle == kDefaultAngle
                  ? defaultTable()
                  : buildTable(m_lightUAngle, m_lightVAngle);
}

void gdrHeightColorShader::setLightAngles(double u, double v) {
    m_lightUAngle = u;
    m_lightVAngle = v < 0 ? 0 : v;
    rebuildTable();
}

void gdrHeightColorShader::setHeightAmp(double amp) {
    m_heightAmp = amp;
    // amp = 1 gives divisor 32768 and scale 255 / 32768, about 0.0078; amp = 0 gives an infinite
    // divisor and scale 0.
    const double divisor = 32768.0 / amp;
    const double scale = divisor == 0 ? 0 : 255.0 / divisor;
    m_heightScale = std::isnan(scale) ? 0 : std::clamp(scale, -kMaxHeightScale, kMaxHeightScale);
}

bool gdrHeightColorShader::readDescription(gdrDescFile& desc, const QString& blockName) {
    if (!desc.enterBlock(blockName))
        return false;
    // amp goes through setHeightAmp after the block so heightScale follows it; the angles land in
    // the members directly and rebuildTable uses them as read.
    double amp = m_heightAmp;
    desc.readDouble(u"HeightAmp"_s, amp);
    desc.readDouble(u"LightAmp"_s, m_lightAmp);
    desc.readDouble(u"LightUAngle"_s, m_lightUAngle);
    desc.readDouble(u"LightVAngle"_s, m_lightVAngle);
    desc.leaveBlock();
    setHeightAmp(amp);
    rebuildTable();
    return true;
}

bool gdrHeightColorShader::writeDescription(gdrDescFile& desc, const QString& blockName) const {
    // When creating fails, the block is entered instead, so an existing block is overwritten key
    // by key.
    if (!desc.createBlock(blockName) && !desc.enterBlock(blockName))
        return false;
    desc.writeDouble(u"HeightAmp"_s, m_heightAmp);
    desc.writeDouble(u"LightAmp"_s, m_lightAmp);
    desc.writeDouble(u"LightUAngle"_s, m_lightUAngle);
    desc.writeDouble(u"LightVAngle"_s, m_lightVAngle);
    desc.leaveBlock();
    return true;
}
