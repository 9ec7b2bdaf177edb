#include "../map/mapFixture.h"
#include "reliefFixture.h"
#include "viewGeometry.h"

#include "core/gdrStringPool.h"
#include "map/gdrDatabase.h"
#include "map/gdrHeightColorCard.h"
#include "map/gdrRasterLayer.h"
#include "map/gdrStage.h"
#include "map/gdrTile.h"
#include "render/gdrReliefRasterizer.h"
#include "render/gdrRenderer.h"
#include "render/ozvMeasurePath.h"
#include "tests/fifoStandIn.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr uint32_t kRed = 0xFFFF0000u;

// A database, its renderer at a fixed view size and the canvas the frames
// paint into (red before any frame).
struct Rig {
    bool open(const ReliefOptions& options, int width = 400, int height = 300,
              double widthCm = 40) {
        if (!relief.open(options, database))
            return false;
        renderer.setDatabase(&database);
        renderer.setGeometry(viewGeometry(width, height, widthCm));
        canvas = QImage(width, height, QImage::Format_RGB32);
        canvas.fill(kRed);
        return true;
    }
    int32_t full() {
        QPainter painter(&canvas);
        return renderer.render(painter, canvas.rect());
    }
    int32_t fast() {
        QPainter painter(&canvas);
        return renderer.renderRelief(painter);
    }
    int16_t& sample(int x, int y) const { return *renderer.screenTarget().sampleAt(x, y); }
    uint32_t canvasPixel(int x, int y) const { return uint32_t(canvas.pixel(x, y)); }

    // The elevation sample the relief shows at a view position: the sample
    // of the grid whose cell holds the position's longitude and latitude
    // (sample (c, r) of a W x H grid covers the longitudes from -180 + 360
    // c / W and the latitudes from 90 - 180 r / H to the next sample's), in
    // the tile of the current stage that holds that sample. False off the
    // globe. (Corners are truncated to whole pixels, so pixel (x, y) shows
    // the texture of a position inside it, about (x + 0.5, y + 0.5).)
    bool expectedSample(double x, double y, int16_t& out) const {
        double latitude = 0;
        double longitude = 0;
        if (!renderer.screenToGeo(x, y, latitude, longitude))
            return false;
        const ReliefOptions& options = relief.options();
        const int width = options.elevationWidth;
        const int height = options.elevationHeight;
        const int column = std::min(int(longitude / (2 * kPi) * width), width - 1);
        const int row = std::min(int((kPi / 2 - latitude) / kPi * height), height - 1);
        const gdrStage* stage = database.pyramid().currentStage();
        const int tileWidth = ReliefFixture::tileSpan(width, stage->dim());
        const int tileHeight = ReliefFixture::tileSpan(height, stage->dim());
        const int tile =
            ReliefFixture::tileNumber(stage->index(), column / tileWidth, row / tileHeight);
        out = ReliefFixture::elevationSample(tile, column % tileWidth, row % tileHeight);
        return true;
    }

    // Probes every step-th pixel within 0.8 of the globe's radius (rows
    // firstRow up to lastRow) and away from the poles (where a pixel spans
    // many longitudes): each must show the texel of a position at most two
    // pixels from its own, nearly all at most one pixel away (rounding moves
    // texel borders by about a pixel).
    void expectTexelsMatch(int step, int firstRow = 0, int lastRow = -1) const {
        const gdrViewGeometry& g = renderer.geometry();
        const double r = renderer.globeRadius();
        lastRow = lastRow < 0 ? int(g.height) : lastRow;
        int probes = 0;
        int close = 0;
        for (int y = firstRow; y < lastRow; y += step) {
            for (int x = 0; x < int(g.width); x += step) {
                double latitude = 0;
                double longitude = 0;
                if (std::hypot(x - g.centreX, y - g.centreY) > 0.8 * r ||
                    !renderer.screenToGeo(x, y, latitude, longitude) || std::fabs(latitude) > 1.45)
                    continue;
                // The nearest position, in half pixels, whose texel is shown.
                const int16_t actual = sample(x, y);
                int distance = 5;
                for (int d = 0; d <= 4 && distance > 4; ++d) {
                    for (int dy = -d; dy <= d && distance > 4; ++dy) {
                        for (int dx = -d; dx <= d && distance > 4; ++dx) {
                            int16_t expected = 0;
                            if (expectedSample(x + 0.5 + dx / 2.0, y + 0.5 + dy / 2.0, expected) &&
                                expected == actual)
                                distance = d;
                        }
                    }
                }
                ASSERT_LE(distance, 4) << "pixel " << x << "," << y << " shows " << actual;
                ++probes;
                close += distance <= 2;
            }
        }
        ASSERT_GT(probes, 20);
        EXPECT_GE(close, probes * 97 / 100) << close << " of " << probes;
    }

    // Whatever the mesh: the globe has no hole, and the pixel at the middle
    // of every large drawn quad that faces the viewer shows a texel of that
    // quad's tile between the quad's corner texels.
    void expectQuadsDrawTheirTiles(int minimumChecked) const {
        const gdrViewGeometry& g = renderer.geometry();
        const double r = renderer.globeRadius();
        for (int y = 0; y < int(g.height); y += 3) {
            for (int x = 0; x < int(g.width); x += 3) {
                if (std::hypot(x - g.centreX, y - g.centreY) < 0.8 * r) {
                    ASSERT_NE(sample(x, y), gdrRenderTarget::kNoSample) << x << "," << y;
                }
            }
        }
        int checked = 0;
        for (const gdrGlobeQuad* quad : renderer.visibleQuads()) {
            // Quads of 8 pixels and more each way, the middle well inside.
            double left = 1e9;
            double right = -1e9;
            double top = 1e9;
            double bottom = -1e9;
            bool front = true;
            for (const gdrGlobeVertex* corner : quad->corners) {
                left = std::min(left, corner->px);
                right = std::max(right, corner->px);
                top = std::min(top, -corner->py);
                bottom = std::max(bottom, -corner->py);
                front = front && corner->brightness > 0.3;
            }
            const double x = g.centreX + (left + right) / 2;
            const double y = g.centreY + (top + bottom) / 2;
            if (!front || right - left < 8 || bottom - top < 8 || x < 0 || y < 0 || x >= g.width ||
                y >= g.height)
                continue;
            const gdrTexturePoint* texture = quad->texture[gdrGlobeQuad::kElevation];
            const int16_t shown = sample(int(x), int(y));
            bool inQuad = false;
            // The texels from the first corner's to the opposite corner's.
            for (int v = int(texture[0].v); v <= int(texture[2].v) && !inQuad; ++v)
                for (int u = int(texture[0].u); u <= int(texture[2].u) && !inQuad; ++u)
                    inQuad = ReliefFixture::elevationSample(quad->tile->number(), u, v) == shown;
            ASSERT_TRUE(inQuad) << "quad of tile " << quad->tile->number() << " at " << x << ","
                                << y;
            ++checked;
        }
        EXPECT_GE(checked, minimumChecked);
    }

    ReliefFixture relief;
    gdrDatabase database;
    gdrRenderer renderer;
    QImage canvas;
};

class FrameTest : public testing::Test {
protected:
    void open(const ReliefOptions& options = {}) { ASSERT_TRUE(rig.open(options)); }
    Rig rig;
};

} // namespace

// ---------------------------------------------------------------- what a frame shows

TEST(FramePixels, EveryPixelShowsTheTexelScreenToGeoNames) {
    struct Case {
        int stage;
        double latitude;
        double longitude;
        double zoom;
        int meshSize; // the mesh of the renderer; 9: stages finer than the mesh
    };
    const Case cases[] = {
        {0, 0, kPi, 1, 129}, {0, 0.6, 2.0, 1, 129}, {0, -1.2, 4.5, 6, 129}, {0, 1.55, 0.7, 1, 129},
        {2, 0, kPi, 1, 129}, {2, 0.7, 3.3, 4, 129}, {4, 0.3, 1.0, 1, 9},    {4, -0.4, 4.0, 3, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " camera " << c.latitude << ","
                                        << c.longitude << " zoom " << c.zoom);
        auto rig = std::make_unique<Rig>();
        ReliefOptions options;
        options.stageCount = c.stage + 1;
        options.rasterStage = c.stage;
        ASSERT_TRUE(rig->open(options));
        ASSERT_TRUE(rig->renderer.mesh().resize(c.meshSize, c.meshSize));
        rig->renderer.setCentre(c.latitude, c.longitude);
        rig->renderer.setZoom(c.zoom);
        ASSERT_EQ(rig->full(), 0);
        if (c.meshSize == 129)
            rig->expectTexelsMatch(5);
        rig->expectQuadsDrawTheirTiles(c.zoom >= 3 || c.meshSize < 129 ? 5 : 0);
        // The frame painted its target.
        EXPECT_EQ(rig->canvasPixel(200, 150), *rig->renderer.screenTarget().pixelAt(200, 150));
        // Every drawn quad's texture stays in its own tile.
        for (const gdrGlobeQuad* quad : rig->renderer.visibleQuads()) {
            ASSERT_NE(quad->tile, nullptr);
            EXPECT_TRUE(quad->tile->isLoaded());
            EXPECT_TRUE(quad->textured[gdrGlobeQuad::kElevation]);
            for (const gdrGlobeVertex* corner : quad->corners) {
                EXPECT_GE(corner->worldX, quad->tile->x0());
                EXPECT_LE(corner->worldX, quad->tile->x1());
                EXPECT_GE(corner->worldY, quad->tile->y0());
                EXPECT_LE(corner->worldY, quad->tile->y1());
            }
        }
    }
}

// The globe's quads meet without a gap: where the world wraps at 180
// degrees (a column and row of the mesh that lie on the same meridian as the
// first ones) and around the poles, no pixel inside the globe's disc keeps
// the background, close up and as a whole globe in a narrow window.
TEST(FramePixels, NoPixelInsideTheGlobeKeepsTheBackground) {
    constexpr QRgb kBackground = 0xFFFF00FFu; // no colour of the relief
    struct View {
        const char* name;
        double latitude; // degrees
        double longitude;
        double scale; // 0: the whole globe
        int width;
        int height;
    };
    const View views[] = {
        {"date line, south", -17, 180, 1e6, 1280, 860},
        {"date line, north", 65, 180, 1e6, 1280, 860},
        {"date line, equator", 0, 180, 1e6, 1280, 860},
        {"north pole", 90, 0, 1e6, 1280, 860},
        {"south pole", -90, 0, 1e6, 1280, 860},
        {"beside the north pole", 89.9, 0, 1e6, 1280, 860},
        {"north pole, whole globe", 90, 0, 0, 253, 600},
        {"south pole, whole globe", -90, 0, 0, 253, 600},
        {"beside the north pole, whole globe", 89.9, 0, 0, 253, 600},
        {"date line, whole globe", 0, 180, 0, 253, 600},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        Rig rig;
        ReliefOptions options;
        options.absMinScale = 1e5;
        // A screen of 96 dpi.
        ASSERT_TRUE(rig.open(options, view.width, view.height, view.width / 96.0 * 2.54));
        gdrViewGeometry geometry = rig.renderer.geometry();
        geometry.background.setValue(kBackground);
        rig.renderer.setGeometry(geometry);
        rig.renderer.setCentre(view.latitude * kPi / 180, (view.longitude + 180) * kPi / 180);
        if (view.scale > 0)
            rig.renderer.setScale(view.scale);
        rig.renderer.setDrawFlags(gdrDrawFlag::ReliefShading, 0);
        ASSERT_EQ(rig.full(), 0);
        // The disc less the two pixels by which the mesh's outline may fall
        // short of the circle.
        const double radius = rig.renderer.zoom() * rig.renderer.globeRadius() - 2;
        const double cx = view.width * 0.5;
        const double cy = view.height * 0.5;
        int holes = 0;
        QString first;
        for (int y = 0; y < view.height; ++y) {
            for (int x = 0; x < view.width; ++x) {
                if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) < radius &&
                    rig.canvasPixel(x, y) == kBackground) {
                    if (holes++ == 0)
                        first = QStringLiteral("%1,%2").arg(x).arg(y);
                }
            }
        }
        EXPECT_EQ(holes, 0) << "the first at " << first.toStdString();
    }
}

TEST(FramePixels, TargetsTallerThan5000Rows) {
    Rig rig;
    ReliefOptions options;
    options.absMinScale = 1;
    ASSERT_TRUE(rig.open(options, 64, 6000, 1));
    rig.renderer.setCentre(0.2, 2.0);
    rig.renderer.setZoom(110); // radius 3520: the globe covers every row
    ASSERT_EQ(rig.full(), 0);
    EXPECT_NE(rig.sample(32, 5999), gdrRenderTarget::kNoSample);
    rig.expectTexelsMatch(7, 4900, 6000);
}

TEST_F(FrameTest, BothRastersKeepTheirOwnTextureCoordinates) {
    ReliefOptions options;
    options.paletteWidth = 64;
    options.paletteHeight = 32;
    open(options);
    ASSERT_EQ(rig.full(), 0);
    ASSERT_TRUE(rig.renderer.hasPaletteRaster());
    ASSERT_TRUE(rig.renderer.hasElevationRaster());
    ASSERT_FALSE(rig.renderer.visibleQuads().empty());
    for (const gdrGlobeQuad* quad : rig.renderer.visibleQuads()) {
        ASSERT_TRUE(quad->textured[gdrGlobeQuad::kElevation]);
        ASSERT_TRUE(quad->textured[gdrGlobeQuad::kPalette]);
        for (int c = 0; c < gdrGlobeQuad::kCorners; ++c) {
            const gdrGlobeVertex& corner = *quad->corners[c];
            const gdrTexturePoint elevation = quad->texture[gdrGlobeQuad::kElevation][c];
            const gdrTexturePoint palette = quad->texture[gdrGlobeQuad::kPalette][c];
            // A grid of W samples across puts 2^24 / W world units in a
            // texel: corners sit on every other elevation texel and halfway
            // along every palette texel column (every fourth row).
            EXPECT_EQ(elevation.u, corner.worldX / 65536.0);
            EXPECT_EQ(elevation.v, corner.worldY / 65536.0);
            EXPECT_EQ(palette.u, corner.worldX / 262144.0);
            EXPECT_EQ(palette.v, corner.worldY / 524288.0);
        }
    }
    // The samples stay the elevation raster's; the colours are the palette's.
    rig.expectTexelsMatch(9);
    const gdrPaletteLayer* palette = rig.renderer.paletteLayer();
    double latitude = 0;
    double longitude = 0;
    ASSERT_TRUE(rig.renderer.screenToGeo(203, 147, latitude, longitude));
    uint32_t wx = 0;
    uint32_t wy = 0;
    gdrRenderer::geoToWorld(longitude, latitude, wx, wy);
    const uint8_t index = ReliefFixture::paletteSample(0, int(wx / 262144), int(wy / 524288));
    EXPECT_EQ(*rig.renderer.screenTarget().pixelAt(203, 147) & 0xFFFFFF,
              palette->colorTable().entry(index)->value() & 0xFFFFFF);
}

// The frames clear the target while they rasterize: row by row just before
// the relief reaches a row, the rest at the end; bilinear fills only what no
// span draws. Whatever the globe covers, the target must end as clearing it
// first and rasterizing then leaves it.
TEST(FramePixels, ClearingWhileRasterizingEqualsClearingFirst) {
    const gdrBgra background{10, 20, 30, 255};
    const struct {
        const char* name;
        bool elevation;
        int paletteWidth;
        double zoom;
        double latitude;
        uint8_t flags;
    } cases[] = {
        {"small globe, rows above and below untouched", true, 0, 1, 0, 0},
        {"globe off the top edge", true, 0, 3, 1.2, gdrDrawFlag::ReliefShading},
        {"globe over the whole target", true, 0, 8, 0.3, gdrDrawFlag::SphereShading},
        {"palette over elevation", true, 65, 1.5, -0.4, 0},
        {"palette alone: samples stay cleared", false, 65, 1.5, 0.2, 0},
        {"bilinear small globe, rows and row ends untouched", true, 0, 1, 0.1,
         gdrDrawFlag::Interpolate},
        {"shaded bilinear over the whole target", true, 0, 8, 0.3,
         gdrDrawFlag::ReliefShading | gdrDrawFlag::Interpolate},
        {"palette over bilinear elevation", true, 65, 1.5, -0.4, gdrDrawFlag::Interpolate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReliefOptions options;
        options.withElevation = c.elevation;
        options.paletteWidth = c.paletteWidth;
        options.paletteHeight = c.paletteWidth / 2 + 1;
        Rig rig;
        ASSERT_TRUE(rig.open(options));
        rig.renderer.setZoom(c.zoom);
        rig.renderer.setCentre(c.latitude, 0.5);
        ASSERT_EQ(rig.full(), 0);
        ASSERT_FALSE(rig.renderer.visibleQuads().empty());
        // Taller than the view: with the globe in its middle, the top and
        // bottom rows are no quad's at zoom 1.
        gdrRenderTarget first;
        gdrRenderTarget fused;
        ASSERT_TRUE(first.create(400, 420));
        ASSERT_TRUE(fused.create(400, 420));
        // Stale pixels and samples of an earlier picture.
        first.clear(gdrBgra{1, 2, 3, 4}, 1234);
        fused.clear(gdrBgra{1, 2, 3, 4}, 1234);
        gdrDrawContext firstContext{nullptr, c.flags, &first, &rig.renderer};
        gdrDrawContext fusedContext{nullptr, c.flags, &fused, &rig.renderer};
        first.clearToColor(background);
        ASSERT_TRUE(gdrReliefRasterizer::rasterize(firstContext));
        ASSERT_TRUE(gdrReliefRasterizer::rasterize(fusedContext, &background));
        EXPECT_EQ(std::memcmp(first.colourData(), fused.colourData(), 400 * 420 * 4), 0);
        EXPECT_EQ(std::memcmp(first.sampleData(), fused.sampleData(), 400 * 420 * 2), 0);
        EXPECT_NE(*fused.pixelAt(200, 210), background.value()); // the relief is drawn
    }
}

// ---------------------------------------------------------------- frame sequences

TEST_F(FrameTest, FullFramesRasterizeOnlyAfterChanges) {
    open();
    EXPECT_TRUE(rig.renderer.needsRedraw());
    ASSERT_EQ(rig.full(), 0);
    EXPECT_FALSE(rig.database.isChanged());
    EXPECT_FALSE(rig.renderer.isViewChanged());
    EXPECT_FALSE(rig.renderer.isScaleChanged());
    EXPECT_FALSE(rig.renderer.needsRedraw());
    EXPECT_EQ(rig.renderer.frameResult(), 0);
    EXPECT_EQ(rig.database.pyramid().loadedCount(), 1);
    EXPECT_NE(rig.sample(200, 150), gdrRenderTarget::kNoSample);

    // Nothing changed: the tiles are read again, the kept relief repainted.
    rig.sample(200, 150) = -999;
    rig.canvas.fill(kRed);
    ASSERT_EQ(rig.full(), 0);
    EXPECT_EQ(rig.sample(200, 150), -999);
    EXPECT_EQ(rig.database.pyramid().loadedCount(), 1);
    EXPECT_NE(rig.canvasPixel(200, 150), kRed);

    // A layer change redraws the vectors over the kept relief.
    rig.database.setChanged(true);
    ASSERT_EQ(rig.full(), 0);
    EXPECT_EQ(rig.sample(200, 150), -999);
    EXPECT_FALSE(rig.database.isChanged());

    // A camera change rasterizes again.
    rig.renderer.rotate(1, 1);
    ASSERT_EQ(rig.full(), 0);
    EXPECT_NE(rig.sample(200, 150), -999);
}

// A card that paints every sample in one colour: the unshaded relief is
// drawn without reading a tile's samples, in the pixels the samples would
// give, and the height queries still answer the samples' heights, also where
// a band of samples has heights of its own (as the demo's land below sea
// level has). Shading follows the heights, and a recoloured card (the
// sea-level laboratory) reads the samples again.
TEST(FrameOneColour, DrawsTheSamePixelsWithoutReadingASampleAndQueriesAnswerTheHeights) {
    const gdrBgra sea{180, 90, 20, 255};
    struct Case {
        const char* name;
        int32_t flags;
        double zoom;
        double interpolScale;
        bool fast;
        bool recoloured; // the heights up to 100 m in another colour, as the sea level does
        bool readsSamples;
        bool band = false; // samples 5000 .. 6000 are heights -1000 .. 0
    };
    const Case cases[] = {
        {"sphere brightness", gdrDrawFlag::SphereShading, 1.0, 0, false, false, false},
        {"fast frame, lit view", gdrDrawFlag::ReliefShading | gdrDrawFlag::SphereShading, 1.4, 0,
         true, false, false},
        {"zoomed in", gdrDrawFlag::SphereShading, 3.0, 0, false, false, false},
        {"bilinear", 0, 3.0, 1e12, false, false, false},
        {"bilinear, a band of samples with heights of their own", 0, 3.0, 1e12, false, false, false,
         true},
        {"shaded", gdrDrawFlag::ReliefShading, 1.0, 0, false, false, true},
        {"recoloured", gdrDrawFlag::SphereShading, 1.0, 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ReliefOptions options;
        options.stageCount = 2;
        options.rasterStage = 1;
        options.interpolScale = c.interpolScale;
        ASSERT_TRUE(rig.open(options));
        rig.database.recolorHeights(INT32_MIN, INT32_MAX, sea);
        gdrHeightColorCard& card = rig.database.currentCard();
        if (c.band)
            card.heightRamp(5000 + gdrHeightColorCard::kSampleOffset,
                            6000 + gdrHeightColorCard::kSampleOffset, -1000, 0);
        if (c.recoloured)
            rig.database.recolorIndexRange(-32768, 32767, -32768, 100, gdrBgra{10, 200, 30, 255});
        rig.renderer.setDrawFlags(c.flags, ~c.flags & 0xFF);
        rig.renderer.setCentre(0.3, kPi + 0.2);
        rig.renderer.setZoom(c.zoom);
        ASSERT_EQ(rig.full(), 0);
        if (c.fast) {
            ASSERT_EQ(rig.fast(), 0);
        }

        // What the frame's tiles hold of the relief.
        const gdrRasterLayer* relief = rig.renderer.elevationLayer();
        ASSERT_NE(relief, nullptr);
        int cells = 0;
        for (const gdrGlobeQuad* quad : rig.renderer.visibleQuads()) {
            ASSERT_TRUE(relief->holdsTileSamples(quad->cell));
            EXPECT_EQ(relief->tileSamples(quad->cell) != nullptr, c.readsSamples);
            ++cells;
        }
        ASSERT_GT(cells, 0);

        // The same relief drawn from its samples.
        const gdrRenderTarget& shown = rig.renderer.screenTarget();
        const int w = shown.width();
        const int h = shown.height();
        const std::vector<uint32_t> colours(shown.colourData(), shown.colourData() + w * h);
        ASSERT_TRUE(rig.renderer.cullQuads());
        gdrRenderTarget reference;
        ASSERT_TRUE(reference.create(w, h));
        rig.renderer.clearToBackground(reference);
        uint8_t flags = uint8_t(c.flags & 0x7F);
        if (c.fast)
            flags |= gdrDrawFlag::NoShading;
        gdrDrawContext context{nullptr, flags, &reference, &rig.renderer};
        ASSERT_TRUE(rig.renderer.rasterizeAtScale(context));
        EXPECT_EQ(std::memcmp(colours.data(), reference.colourData(), colours.size() * 4), 0);

        // Every height the view is asked for is the sample's there.
        int heights = 0;
        for (int y = 0; y < h; y += 7) {
            for (int x = 0; x < w; ++x) {
                const int16_t sample = *reference.sampleAt(x, y);
                const int32_t expected = sample == gdrRenderTarget::kNoSample
                                             ? gdrRenderer::kNoHeight
                                             : card.heightAt(sample);
                ASSERT_EQ(rig.renderer.terrainHeightAt(x, y), expected) << x << "," << y;
                heights += expected != gdrRenderer::kNoHeight;
            }
            EXPECT_EQ(std::memcmp(shown.sampleAt(0, y), reference.sampleAt(0, y), 2 * w), 0) << y;
        }
        EXPECT_GT(heights, 1000);
    }
}

TEST_F(FrameTest, FastFramesDrawTheReliefAndLeaveTheViewChanged) {
    open();
    ASSERT_EQ(rig.full(), 0);
    rig.sample(200, 150) = -999;
    rig.renderer.rotate(0, -1.3);
    ASSERT_EQ(rig.fast(), 0);
    EXPECT_TRUE(rig.renderer.isViewChanged());
    EXPECT_TRUE(rig.renderer.needsRedraw());
    EXPECT_TRUE(rig.renderer.isReliefTargetReady());
    EXPECT_EQ(rig.database.pyramid().loadedCount(), 1);
    rig.expectTexelsMatch(11);
    ASSERT_EQ(rig.full(), 0);
    EXPECT_FALSE(rig.renderer.isReliefTargetReady());
    EXPECT_FALSE(rig.renderer.needsRedraw());
}

TEST_F(FrameTest, FastFrameBeforeAnyFullFrameFindsItsStage) {
    open();
    ASSERT_EQ(rig.fast(), 0);
    EXPECT_TRUE(rig.renderer.hasElevationRaster());
    rig.expectTexelsMatch(11);
}

TEST_F(FrameTest, LayersOffDrawsNothing) {
    open();
    rig.renderer.setLayersOn(false);
    ASSERT_EQ(rig.full(), 0);
    EXPECT_EQ(rig.canvasPixel(200, 150), kRed);
    EXPECT_EQ(rig.sample(200, 150), gdrRenderTarget::kNoSample);
}

TEST_F(FrameTest, UpdatePreparesWithoutDrawing) {
    open();
    ASSERT_EQ(rig.full(), 0);
    rig.renderer.rotate(2, 0);
    ASSERT_EQ(rig.renderer.update(), 0);
    EXPECT_FALSE(rig.renderer.isViewChanged());
    EXPECT_TRUE(rig.database.isChanged());
    EXPECT_EQ(rig.sample(200, 150), gdrRenderTarget::kNoSample); // cleared, not rasterized
    EXPECT_EQ(rig.database.pyramid().loadedCount(), 1);
}

TEST_F(FrameTest, RasterizingSetsInterpolationFromTheScale) {
    ReliefOptions options;
    options.interpolScale = 1e7;
    open(options);
    rig.renderer.recomputeScale(); // zoom 1: about 1:50,000,000
    const uint8_t flags = gdrDrawFlag::kInitial | gdrDrawFlag::ReliefShading;
    gdrDrawContext context{nullptr, uint8_t(flags | gdrDrawFlag::Interpolate), nullptr,
                           &rig.renderer};
    rig.renderer.rasterizeAtScale(context);
    EXPECT_EQ(context.flags, flags);
    rig.renderer.setScale(5e6);
    rig.renderer.recomputeScale();
    rig.renderer.rasterizeAtScale(context);
    EXPECT_EQ(context.flags, flags | gdrDrawFlag::Interpolate);
}

// ---------------------------------------------------------------- failures

TEST(FrameFailures, WithoutTargetOrDatabaseTheBackgroundIsPainted) {
    gdrRenderer renderer;
    QImage canvas(50, 40, QImage::Format_RGB32);
    canvas.fill(kRed);
    {
        QPainter painter(&canvas);
        EXPECT_EQ(renderer.render(painter, QRect(0, 0, 30, 20)), gdrRenderer::RenderFailed);
        EXPECT_EQ(renderer.renderRelief(painter), gdrRenderer::RenderFailed);
        EXPECT_FALSE(renderer.renderOffscreen(painter, 0, 0, 9, 9));
    }
    EXPECT_EQ(renderer.update(), gdrRenderer::RenderFailed);
    EXPECT_EQ(uint32_t(canvas.pixel(29, 19)), 0xFFFFFFFFu);
    EXPECT_EQ(uint32_t(canvas.pixel(30, 20)), kRed);
    EXPECT_EQ(renderer.collectActiveLayers(), -1);
}

TEST_F(FrameTest, AMissingDataFileFailsBeforeDrawing) {
    open();
    ASSERT_TRUE(QFile::remove(rig.relief.dataFile()));
    EXPECT_EQ(rig.full(), gdrRenderer::RenderFailed);
    EXPECT_EQ(rig.canvasPixel(200, 150), kRed);
    EXPECT_EQ(rig.renderer.update(), gdrRenderer::RenderFailed);
}

TEST_F(FrameTest, EveryFrameReadsItsTilesAndAFailedReadFailsIt) {
    open();
    ASSERT_EQ(rig.full(), 0);
    QFile data(rig.relief.dataFile());
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    const QByteArray bytes = data.readAll();
    data.close();
    const auto restore = [&] {
        QFile file(rig.relief.dataFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // same file, still open in the database
        ASSERT_EQ(file.write(bytes), bytes.size());
    };

    ASSERT_TRUE(QFile::resize(rig.relief.dataFile(), 48));
    EXPECT_EQ(rig.full(), gdrRenderer::RenderFailed);
    EXPECT_FALSE(rig.database.isDataOk());
    EXPECT_TRUE(rig.renderer.isViewChanged()); // the next frame draws again
    EXPECT_EQ(rig.fast(), gdrRenderer::RenderFailed);

    restore();
    rig.sample(200, 150) = -999;
    ASSERT_EQ(rig.full(), 0);
    EXPECT_NE(rig.sample(200, 150), -999);
    ASSERT_EQ(rig.fast(), 0);

    ASSERT_TRUE(QFile::resize(rig.relief.dataFile(), 48));
    EXPECT_EQ(rig.fast(), gdrRenderer::RenderFailed);
    restore();
    ASSERT_EQ(rig.full(), 0);
    ASSERT_TRUE(QFile::resize(rig.relief.dataFile(), 48));
    QPainter painter(&rig.canvas);
    EXPECT_FALSE(rig.renderer.renderOffscreen(painter, 0, 0, 99, 99));
}

TEST_F(FrameTest, AVisibleTileWithoutDataFailsTheFrame) {
    ReliefOptions options;
    options.stageCount = 2;
    options.rasterStage = 1;
    options.missingTiles = {ReliefFixture::tileNumber(1, 1, 0)}; // north-east quarter
    open(options);
    EXPECT_EQ(rig.full(), gdrRenderer::RenderFailed);
    // Looking at the south-west quarter only, the frame succeeds.
    rig.renderer.setCentre(-0.7, kPi / 2);
    rig.renderer.setZoom(4);
    ASSERT_EQ(rig.full(), 0);
    rig.expectTexelsMatch(11);
}

// A description that contradicts its tiles is a data error: the tile read
// fails, and with it the frame, as for a damaged tile; nothing of the tile is
// drawn.
TEST(FrameDataErrors, ADescriptionContradictingItsTilesFailsTheFrame) {
    struct Case {
        const char* name;
        ReliefOptions options;
        QByteArray from; // a description text replaced after the compile
        QByteArray to;
    };
    ReliefOptions palette;
    palette.withElevation = false;
    palette.paletteWidth = 257;
    palette.paletteHeight = 257;
    ReliefOptions shortened;
    shortened.shortenRegionsBy = 2;
    const Case cases[] = {
        {"width changed", {}, "W=256", "W=250"},
        {"height changed", {}, "H=256", "H=300"},
        {"short regions", shortened, {}, {}},
        {"no index entry", {}, "BlockID=0", "BlockID=3"},
        {"elevation over palette data", palette, "DataType=4", "DataType=8"},
        {"polygons over elevation data", {}, "DataType=8", "DataType=7"},
        {"points over elevation data", {}, "DataType=8", "DataType=5"},
        {"a record table over elevation data", {}, "DataType=8", "DataType=2"},
    };
    for (const Case& c : cases) {
        Rig rig;
        ASSERT_TRUE(rig.open(c.options)) << c.name;
        if (!c.from.isEmpty()) {
            QFile file(rig.relief.map().dir() + QStringLiteral("/relief.rns"));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
            QByteArray text = file.readAll();
            file.close();
            ASSERT_TRUE(text.contains(c.from)) << c.name;
            ASSERT_TRUE(rig.relief.map().writeFile(QStringLiteral("relief.rns"),
                                                   text.replace(c.from, c.to)));
            ASSERT_TRUE(rig.database.load(
                rig.relief.map().path(QStringLiteral("relief.rns")).constData(), nullptr))
                << c.name;
            rig.renderer.setDatabase(&rig.database);
        }
        EXPECT_EQ(rig.full(), gdrRenderer::RenderFailed) << c.name;
        EXPECT_FALSE(rig.database.isDataOk()) << c.name;
        const gdrRenderTarget& target = rig.renderer.screenTarget();
        for (int64_t i = 0; i < target.pixelCount(); ++i)
            ASSERT_EQ(target.sampleData()[i], gdrRenderTarget::kNoSample) << c.name;
        QPainter painter(&rig.canvas);
        EXPECT_FALSE(rig.renderer.renderOffscreen(painter, 0, 0, 99, 99)) << c.name;
    }
}

// The frame tool fails on it too, writing no picture.
TEST(FrameDataErrors, TheFrameToolExitsWithAnError) {
    Rig rig;
    ASSERT_TRUE(rig.open({}));
    const QString description = rig.relief.map().dir() + QStringLiteral("/relief.rns");
    const QString picture = rig.relief.map().dir() + QStringLiteral("/frame.png");
    const auto run = [&] {
        QProcess tool;
        tool.start(QStringLiteral(ATLAS_RENDER_FRAME), {description, picture});
        EXPECT_TRUE(tool.waitForFinished(60000));
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    };
    ASSERT_EQ(run(), 0) << "the intact database draws";
    ASSERT_TRUE(QFile::remove(picture));
    QFile file(description);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    const std::pair<QByteArray, QByteArray> changes[] = {
        {"W=256", "W=250"}, {"DataType=8", "DataType=7"}, {"DataType=8", "DataType=2"}};
    for (const auto& [from, to] : changes) {
        SCOPED_TRACE(to.toStdString());
        ASSERT_TRUE(rig.relief.map().writeFile(QStringLiteral("relief.rns"),
                                               QByteArray(text).replace(from, to)));
        EXPECT_NE(run(), 0);
        EXPECT_FALSE(QFile::exists(picture));
    }
}

// The frame tool reads a tree's names in the code page its appdef.txt
// names, as the atlas does: "Košice" written in Windows-1252 draws as the
// same name written in UTF-8; without appdef.txt the byte of "š" is read as
// ISO 8859-1, where it is no letter.
TEST(FrameTool, NamesAreReadInTheCodePageOfTheTree) {
    const auto draw = [](const QByteArray& codePage, const QByteArray& name) {
        MapFixture tree;
        QImage frame;
        if (!QDir(tree.dir()).mkpath(QStringLiteral("atlas")))
            return frame;
        if (!codePage.isEmpty() && !tree.writeFile(QStringLiteral("appdef.txt"),
                                                   "system\n{\ncodepage=" + codePage + "\n}\n"))
            return frame;
        gdrStringPoolFile pool;
        const int32_t text = pool.intern(name.constData());
        if (text < 0 ||
            !pool.save(tree.path(QStringLiteral("atlas/orte.pool")).constData(), false, false))
            return frame;
        constexpr int32_t kCentre = 8388607; // longitude 0, latitude 0
        tree.putObjects(0, 0, 0, {MapFixture::int32s({text, kCentre, kCentre})});
        const QByteArray places = MapFixture::layerBlock(
            "orte", 5, 0, 0,
            "Fields\n{\nNAME\n{\nName=NAME\nDBType=2\nType=0\nRowOffset=0\n}\n"
            "GEOM\n{\nName=GEOM\nDBType=3\nType=5\nRowOffset=4\n}\n}\n"
            "LabelFieldName=NAME\nDrawParas\n{\n0\n{\nLabelFont\n{\n"
            "FaceName=Liberation Sans\nPointSize=20\nWeight=50\n}\n"
            "LabelColor\n{\nR=0\nG=0\nB=0\nA=255\n}\n}\n}\n");
        const QByteArray description = tree.writeDatabase(
            QStringLiteral("atlas/orte"), MapFixture::headerBlock("orte.rti") +
                                              "ScaleZones\n{\n0\n{\nName=g\nDrawObjects\n{\n" +
                                              places + "}\n}\n}\n");
        const QString picture = tree.dir() + QStringLiteral("/frame.png");
        QProcess tool;
        tool.start(QStringLiteral(ATLAS_RENDER_FRAME),
                   {QStringLiteral("--pool"), tree.dir() + QStringLiteral("/atlas/orte.pool"),
                    QStringLiteral("--size"), QStringLiteral("300x200"),
                    QString::fromLocal8Bit(description), picture});
        if (tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit &&
            tool.exitCode() == 0)
            frame.load(picture);
        return frame;
    };
    const QImage windows = draw("Windows-1252", "Ko\x9A"
                                                "ice");
    const QImage unicode = draw("UTF-8", "Ko\xC5\xA1ice");
    const QImage latin1 = draw({}, "Ko\x9A"
                                   "ice");
    ASSERT_FALSE(windows.isNull());
    ASSERT_FALSE(unicode.isNull());
    ASSERT_FALSE(latin1.isNull());
    EXPECT_TRUE(windows == unicode) << "the name draws as in UTF-8";
    EXPECT_FALSE(windows == latin1) << "the code page matters for this name";
}

// With --profile the tool writes, in place of the frame, the profile panel
// of a measuring line between two places of the frame: as wide as the frame
// and as high as the map page's panel, with the start and end bars, sea
// level and the columns of the relief's heights. A line whose end lies
// behind the globe, or a place not given as four numbers, writes nothing.
TEST(FrameTool, ProfileWritesTheMeasuringLinesPanelInPlaceOfTheFrame) {
    Rig rig;
    ASSERT_TRUE(rig.open({}));
    const QString dir = rig.relief.map().dir();
    const QString picture = dir + QStringLiteral("/profile.png");
    const auto run = [&](const QString& line) {
        QProcess tool;
        tool.start(QStringLiteral(ATLAS_RENDER_FRAME),
                   {QStringLiteral("--size"), QStringLiteral("300x200"),
                    QStringLiteral("--profile"), line, dir + QStringLiteral("/relief.rns"),
                    picture});
        EXPECT_TRUE(tool.waitForFinished(60000));
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    };

    ASSERT_EQ(run(QStringLiteral("10,-40,-5,40")), 0);
    const QImage panel(picture);
    ASSERT_EQ(panel.size(), QSize(300, ozvMeasurePath::kPanelHeight));
    const int seaLevel = ozvMeasurePath::kPanelHeight / 2;
    EXPECT_EQ(panel.pixel(1, seaLevel - 5), ozvMeasurePath::kStartColour.rgb());
    EXPECT_EQ(panel.pixel(297, seaLevel - 5), ozvMeasurePath::kEndColour.rgb());
    EXPECT_EQ(panel.pixel(150, seaLevel), ozvMeasurePath::kSeaLevelColour.rgb());
    // The fixture's heights are all above sea level: columns above it,
    // nothing below it but the minimum's label and leader line.
    int above = 0;
    int below = 0;
    for (int x = 100; x < 295; ++x) {
        above += panel.pixel(x, seaLevel - 1) != qRgb(0, 0, 0);
        for (int y = seaLevel + 2; y < panel.height(); ++y) {
            const QRgb colour = panel.pixel(x, y);
            below += colour != qRgb(0, 0, 0) && colour != ozvMeasurePath::kMinimumColour.rgb();
        }
    }
    EXPECT_GT(above, 100);
    EXPECT_EQ(below, 0);

    for (const char* line : {"0,-30,0,150", "95,0,0,10", "0,0,10", "0,0,10,x"}) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(QFile::remove(picture) || !QFile::exists(picture));
        EXPECT_NE(run(QLatin1String(line)), 0);
        EXPECT_FALSE(QFile::exists(picture));
    }
}

// A FIFO in place of any file the tool reads would make it wait for a
// writer; it fails as for a missing file, with its message.
TEST(FrameDataErrors, TheFrameToolRefusesAFifoInPlaceOfAFile) {
    const struct {
        const char* file;
        const char* option; // the option naming the file, none for the database's own
        const char* message;
    } cases[] = {
        {"relief.rns", nullptr, "cannot load the map database"},
        {"relief.rti", nullptr, "RTI-File not found!"},
        {"atlas.pool", "--pool", "cannot read the string pool file"},
        {"relief.hcm", "--scheme", "cannot read the height-colour scheme file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Rig rig;
        ASSERT_TRUE(rig.open({}));
        const QString dir = rig.relief.map().dir();
        const QString picture = dir + QStringLiteral("/frame.png");
        FifoStandIn fifo(dir + u'/' + QLatin1String(c.file));
        ASSERT_TRUE(fifo.isValid());
        QStringList arguments;
        if (c.option)
            arguments << QLatin1String(c.option) << dir + u'/' + QLatin1String(c.file);
        arguments << dir + QStringLiteral("/relief.rns") << picture;
        QProcess tool;
        tool.start(QStringLiteral(ATLAS_RENDER_FRAME), arguments);
        ASSERT_TRUE(tool.waitForFinished(120000));
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(tool.exitCode(), 0);
        const QByteArray errors = tool.readAllStandardError();
        EXPECT_TRUE(errors.contains(c.message)) << errors.toStdString();
        EXPECT_FALSE(QFile::exists(picture));
        EXPECT_EQ(fifo.released(), 0) << "the tool waited on the FIFO";
    }
}

TEST_F(FrameTest, NoStageForTheScalePaintsTheBackground) {
    ReliefOptions options;
    options.rasterMinScale = 1e7;
    open(options);
    gdrViewGeometry geometry = viewGeometry(400, 300, 40);
    geometry.background.setValue(0xFF0A141Eu);
    rig.renderer.setGeometry(geometry);
    ASSERT_EQ(rig.full(), 0);
    EXPECT_NE(rig.renderer.terrainHeightAt(200, 150), gdrRenderer::kNoHeight);

    rig.renderer.setScale(5e6); // below the stage
    rig.canvas.fill(kRed);
    ASSERT_EQ(rig.full(), 0);
    EXPECT_EQ(rig.database.pyramid().currentStage(), nullptr);
    for (const auto& p : {QPoint(0, 0), QPoint(200, 150), QPoint(399, 299)})
        EXPECT_EQ(rig.canvasPixel(p.x(), p.y()), 0xFF0A141Eu);
    EXPECT_EQ(rig.renderer.terrainHeightAt(200, 150), gdrRenderer::kNoHeight);

    rig.canvas.fill(kRed);
    rig.renderer.rotate(0, 5);
    ASSERT_EQ(rig.fast(), 0);
    EXPECT_EQ(rig.canvasPixel(200, 150), 0xFF0A141Eu);
}

TEST_F(FrameTest, ExtremeZoomAndCentreStayInRange) {
    ReliefOptions options;
    options.absMinScale = 1e-6;
    open(options);
    rig.renderer.setZoom(1e15);
    EXPECT_EQ(rig.renderer.zoom(), rig.renderer.maxZoom());
    EXPECT_EQ(rig.full(), 0);
    EXPECT_NE(rig.sample(200, 150), gdrRenderTarget::kNoSample);
    rig.renderer.setCentre(3.0, 100.0); // beyond the pole, as given
    EXPECT_EQ(rig.full(), 0);
    rig.renderer.setZoom(1);
    rig.renderer.setCentre(-1e300, 1e300);
    EXPECT_EQ(rig.full(), 0);
}

// ---------------------------------------------------------------- printing

TEST_F(FrameTest, OffscreenFrameRasterizesAtThePrinterRadius) {
    open();
    ASSERT_EQ(rig.full(), 0);
    gdrViewGeometry printer = viewGeometry(800, 600, 80);
    printer.centreX = 400;
    printer.centreY = 300;
    ASSERT_TRUE(rig.renderer.pushGeometry(printer));
    QImage page(800, 600, QImage::Format_RGB32);
    page.fill(kRed);
    {
        QPainter painter(&page);
        EXPECT_TRUE(rig.renderer.renderOffscreen(painter, 0, 0, 799, 599));
        EXPECT_FALSE(rig.renderer.renderOffscreen(painter, 10, 0, 9, 599));
    }
    EXPECT_TRUE(rig.renderer.isViewChanged()); // left as they were
    const gdrHeightColorCard& card = rig.database.currentCard();
    int probes = 0;
    for (int y = 40; y < 600; y += 37) {
        for (int x = 140; x < 660; x += 41) {
            if (std::hypot(x - 400.0, y - 300.0) > 250)
                continue;
            const uint32_t shown = uint32_t(page.pixel(x, y)) & 0xFFFFFF;
            bool match = false;
            for (int dy = -1; dy <= 1 && !match; ++dy) {
                for (int dx = -1; dx <= 1 && !match; ++dx) {
                    int16_t expected = 0;
                    match = rig.expectedSample(x + 0.5 + dx, y + 0.5 + dy, expected) &&
                            shown == (card.entryOf(expected).color.value() & 0xFFFFFF);
                }
            }
            EXPECT_TRUE(match) << x << "," << y;
            ++probes;
        }
    }
    EXPECT_GT(probes, 20);
    EXPECT_EQ(uint32_t(page.pixel(5, 5)), 0xFFFFFFFFu); // background around the globe
    EXPECT_GE(rig.database.pyramid().loadedCount(), 1);
    ASSERT_TRUE(rig.renderer.popGeometry());
    EXPECT_EQ(rig.renderer.screenTarget().width(), 400);
}
