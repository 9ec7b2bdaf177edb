// The demo's scale bands as the atlas shows them: on a 96 dpi screen of any
// window shape, each stage shows its relief level at one to two samples per
// pixel over its scale range, measured at the view's centre.
#include "tools/demo/demoScaleBands.h"
#include "tools/demo/demoReliefGrid.h"

#include "map/gdrDatabase.h"
#include "map/gdrLayer.h"
#include "render/gdrRenderer.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Relief samples along the equator per pixel across the view's centre.
double samplesPerPixel(const gdrRenderer& renderer, int level) {
    const gdrViewGeometry& geometry = renderer.geometry();
    const int32_t half = 10;
    double latitude = 0;
    double west = 0;
    double east = 0;
    const auto x = int32_t(geometry.centreX);
    const auto y = int32_t(geometry.centreY);
    if (!renderer.screenToGeo(x - half, y, latitude, west) ||
        !renderer.screenToGeo(x + half, y, latitude, east))
        return -1;
    const double samplesAround = 2.0 * demoReliefGrid::kTileSize * (1 << level);
    return (east - west) / (2 * half) * samplesAround / (2 * kPi);
}

} // namespace

TEST(DemoScaleBands, EachStageShowsOneToTwoSamplesPerPixel) {
    const int finest = demoReliefGrid::kMaxLevel;
    gdrDatabase database;
    for (const auto& [width, height] : {std::pair{850, 700}, {1280, 860}, {700, 1000}}) {
        gdrRenderer renderer;
        gdrViewGeometry geometry;
        geometry.width = width;
        geometry.height = height;
        geometry.widthCm = width / 96.0 * 2.54;
        geometry.heightCm = height / 96.0 * 2.54;
        renderer.setGeometry(geometry);
        renderer.setDatabase(&database);
        int checked = 0;
        for (int level = 0; level <= finest; ++level) {
            const demoScaleBands::ScaleRange range = demoScaleBands::stageRange(level, finest);
            // The finest stage is magnified below its range on purpose; the
            // coarsest has no upper end.
            for (const double end : {range.minScale * 1.0001, range.maxScale * 0.9999}) {
                if (end <= 0 || end >= gdrLayer::kNoLimit * 0.9999)
                    continue;
                renderer.setScale(end);
                if (renderer.scale() != end)
                    continue; // beyond the whole globe in this window
                SCOPED_TRACE(testing::Message()
                             << width << " x " << height << ", level " << level << " at 1:" << end);
                const double samples = samplesPerPixel(renderer, level);
                EXPECT_GE(samples, 0.99);
                EXPECT_LE(samples, 2.01);
                ++checked;
            }
        }
        EXPECT_GE(checked, 2 * finest - 3) << width << " x " << height;
    }
}
