#include "render/gdrReliefRasterizer.h"

#include "map/gdrHeightColorCard.h"
#include "map/gdrHeightColorShader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Filler = gdrReliefRasterizer::Filler;
using Vertex = gdrReliefRasterizer::Vertex;
using Texture = gdrReliefRasterizer::Texture;

constexpr uint32_t kClear = 0x11223344u;
constexpr int16_t kUnwritten = 32767;

// A colour and sample buffer of its own.
struct TestCanvas {
    TestCanvas(int32_t w, int32_t h)
        : width(w), height(h), colours(size_t(w) * size_t(h), kClear),
          samples(size_t(w) * size_t(h), kUnwritten) {}
    gdrReliefRasterizer::Canvas canvas() { return {colours.data(), samples.data(), width, height}; }
    uint32_t colour(int32_t x, int32_t y) const { return colours[size_t(y) * width + x]; }
    int16_t sample(int32_t x, int32_t y) const { return samples[size_t(y) * width + x]; }
    bool untouched() const {
        for (size_t i = 0; i < colours.size(); ++i) {
            if (colours[i] != kClear || samples[i] != kUnwritten)
                return false;
        }
        return true;
    }
    int32_t width;
    int32_t height;
    std::vector<uint32_t> colours;
    std::vector<int16_t> samples;
};

// The elevation samples of one tile: tileHeight + 3 rows of tileWidth + 3
// little-endian samples; the sample at (column, row) is column + 64 row, so
// every pixel can be traced back to the texel it shows.
struct ElevationTile {
    ElevationTile(int32_t w, int32_t h) : tileWidth(w), tileHeight(h) {
        for (int32_t row = 0; row < h + 3; ++row) {
            for (int32_t column = 0; column < w + 3; ++column)
                put(at(column, row));
        }
    }
    static int16_t at(int32_t column, int32_t row) { return int16_t(column + 64 * row); }
    void put(int16_t sample) {
        bytes.push_back(uint8_t(sample));
        bytes.push_back(uint8_t(uint16_t(sample) >> 8));
    }
    Texture texture() const { return {bytes.data(), tileWidth, tileHeight}; }
    int32_t tileWidth;
    int32_t tileHeight;
    std::vector<uint8_t> bytes;
};

// A card whose colour names the sample (blue low byte, green high byte) and
// whose height is the sample times a factor: 1 keeps every height step
// within the rasterizer's memo, 3 does not.
struct TracingCard {
    explicit TracingCard(int32_t factor = 3) {
        for (int32_t entry = 0; entry < gdrHeightColorCard::kEntryCount; ++entry) {
            const int32_t sample = entry - gdrHeightColorCard::kSampleOffset;
            card.colorRamp(entry, entry, colourOf(int16_t(sample)), colourOf(int16_t(sample)));
        }
        card.heightRamp(0, gdrHeightColorCard::kEntryCount - 1, -factor * 32768, factor * 32767);
    }
    static gdrBgra colourOf(int16_t sample) {
        const auto bits = uint16_t(sample);
        return gdrBgra{uint8_t(bits), uint8_t(bits >> 8), 0x5A, 0};
    }
    static uint32_t pixelOf(int16_t sample) { return colourOf(sample).value() | 0xFF000000u; }
    const gdrHeightColorEntry* zero() const {
        return card.entries() + gdrHeightColorCard::kSampleOffset;
    }
    gdrHeightColorCard card;
};

Vertex vertex(int32_t x, int32_t y, double u, double v, double w = 1.0) {
    Vertex out;
    out.x = x;
    out.y = y;
    out.u = u;
    out.v = v;
    out.w = w;
    return out;
}

// A quad over the rectangle (x0, y0)-(x1, y1) with texture (u0, v0)-(u1, v1),
// corners clockwise on the screen from the top left.
struct Rect {
    int32_t x0, y0, x1, y1;
    double u0, v0, u1, v1;
};
void quadOf(const Rect& r, Vertex (&out)[4], double w = 1.0) {
    out[0] = vertex(r.x0, r.y0, r.u0, r.v0, w);
    out[1] = vertex(r.x1, r.y0, r.u1, r.v0, w);
    out[2] = vertex(r.x1, r.y1, r.u1, r.v1, w);
    out[3] = vertex(r.x0, r.y1, r.u0, r.v1, w);
}

class RasterizerFixture : public ::testing::Test {
protected:
    gdrReliefRasterizer::Paint paint() const { return {&card.card, &shader, palette}; }
    TracingCard card;
    gdrHeightColorShader shader;
    uint32_t palette[256] = {};
    gdrReliefRasterizer rasterizer;
};

} // namespace

// ---------------------------------------------------------------- filler choice

TEST(ReliefFillerChoice, FlagsAndZoomPickOneFillerPerRaster) {
    constexpr int32_t kShading = 0x10;
    constexpr int32_t kInterpolate = 0x20;
    constexpr int32_t kSphere = 0x40;
    constexpr int32_t kNoShading = 0x80;
    const struct {
        int32_t flags;
        double zoom;
        bool elevation;
        bool palette;
        Filler expectElevation;
        Filler expectPalette;
    } cases[] = {
        {0x08, 1.0, true, false, Filler::Height, Filler::None},
        {kSphere, 1.0, true, false, Filler::HeightSphere, Filler::None},
        {kSphere, 2.0, true, false, Filler::HeightSphere, Filler::None},
        {kSphere, 2.01, true, false, Filler::Height, Filler::None},
        {kShading, 1.0, true, false, Filler::HeightShaded, Filler::None},
        {kShading | kSphere, 1.0, true, false, Filler::HeightShadedSphere, Filler::None},
        {kShading | kSphere, 3.0, true, false, Filler::HeightShaded, Filler::None},
        {kShading | kInterpolate | kSphere, 1.0, true, false, Filler::HeightShadedBilinear,
         Filler::None},
        // Interpolation wins over sphere brightness.
        {kInterpolate | kSphere, 1.0, true, false, Filler::HeightBilinear, Filler::None},
        // NoShading overrides ReliefShading.
        {kShading | kNoShading, 1.0, true, false, Filler::Height, Filler::None},
        {kShading | kNoShading | kInterpolate, 1.0, true, false, Filler::HeightBilinear,
         Filler::None},
        {kShading | kNoShading | kSphere, 1.5, true, false, Filler::HeightSphere, Filler::None},
        // The palette is never filtered and follows the sphere choice alone.
        {kInterpolate | kShading, 1.0, false, true, Filler::None, Filler::Palette},
        {kSphere, 1.0, false, true, Filler::None, Filler::PaletteSphere},
        {kSphere | kInterpolate, 1.0, true, true, Filler::HeightBilinear, Filler::PaletteSphere},
        {0xFF, 1.0, false, false, Filler::None, Filler::None},
    };
    for (const auto& c : cases) {
        const auto fillers =
            gdrReliefRasterizer::chooseFillers(c.flags, c.zoom, c.elevation, c.palette);
        EXPECT_EQ(fillers.elevation, c.expectElevation) << c.flags << " zoom " << c.zoom;
        EXPECT_EQ(fillers.palette, c.expectPalette) << c.flags << " zoom " << c.zoom;
    }
}

// ---------------------------------------------------------------- clipping

TEST(ReliefClipping, PolygonsAreCutAtTheTargetBorders) {
    struct Point {
        int32_t x, y;
    };
    const struct {
        const char* name;
        std::vector<Point> in;
        std::vector<Point> out;
    } cases[] = {
        {"inside", {{1, 1}, {8, 1}, {8, 6}, {1, 6}}, {{1, 1}, {8, 1}, {8, 6}, {1, 6}}},
        {"across the left border",
         {{-4, 0}, {4, 0}, {4, 8}, {-4, 8}},
         {{0, 0}, {4, 0}, {4, 8}, {0, 8}}},
        // A slanted edge crossing x = 0 gains the crossing on the border.
        {"slanted across the left border",
         {{-2, 0}, {6, 0}, {6, 4}, {2, 4}},
         {{0, 2}, {0, 0}, {6, 0}, {6, 4}, {2, 4}}},
        // Vertices on x = W and y = H are kept on the border.
        {"covering", {{-5, -5}, {20, -5}, {20, 20}, {-5, 20}}, {{0, 0}, {10, 0}, {10, 8}, {0, 8}}},
        {"left of the target", {{-9, 0}, {-1, 0}, {-1, 5}, {-9, 5}}, {}},
        {"below the target", {{0, 8}, {5, 8}, {5, 12}, {0, 12}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestCanvas target(10, 8);
        gdrReliefRasterizer rasterizer;
        ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
        std::vector<Vertex> in;
        for (const Point& p : c.in)
            in.push_back(vertex(p.x, p.y, 0, 0));
        rasterizer.setPolygon(in.data(), int32_t(in.size()));
        const int32_t count = rasterizer.clipPolygonToTarget();
        ASSERT_EQ(count, int32_t(c.out.size()));
        if (count == 0)
            continue;
        // The same ring, possibly starting elsewhere.
        const Vertex* ring = rasterizer.polygon();
        int32_t start = 0;
        while (start < count && (ring[start].x != c.out[0].x || ring[start].y != c.out[0].y))
            ++start;
        ASSERT_LT(start, count) << "first vertex missing";
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(ring[(start + i) % count].x, c.out[size_t(i)].x) << i;
            EXPECT_EQ(ring[(start + i) % count].y, c.out[size_t(i)].y) << i;
        }
    }
}

TEST(ReliefClipping, ADiamondThroughAllBordersKeepsEightVerticesOnThem) {
    TestCanvas target(10, 8);
    gdrReliefRasterizer rasterizer;
    ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
    const Vertex diamond[4] = {vertex(5, -3, 0, 0), vertex(13, 4, 0, 0), vertex(5, 11, 0, 0),
                               vertex(-3, 4, 0, 0)};
    rasterizer.setPolygon(diamond, 4);
    ASSERT_EQ(rasterizer.clipPolygonToTarget(), 8);
    for (int32_t i = 0; i < 8; ++i) {
        const Vertex& v = rasterizer.polygon()[i];
        EXPECT_TRUE(v.x == 0 || v.x == 10 || v.y == 0 || v.y == 8) << v.x << "," << v.y;
    }
}

TEST(ReliefClipping, CrossingsInterpolateTextureAndTruncateTheOtherAxis) {
    TestCanvas target(10, 10);
    gdrReliefRasterizer rasterizer;
    ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
    // Edge from (-3, 1) to (6, 8): t = 3 / 9 at x = 0, y = 1 + 7/3 -> 3.
    const Vertex triangle[3] = {vertex(-3, 1, 0, 10, 0.0), vertex(6, 8, 9, 1, 0.9),
                                vertex(6, 1, 9, 10, 0.9)};
    rasterizer.setPolygon(triangle, 3);
    ASSERT_EQ(rasterizer.clipPolygonToTarget(), 4);
    bool found = false;
    for (int32_t i = 0; i < 4; ++i) {
        const Vertex& v = rasterizer.polygon()[i];
        if (v.x == 0 && v.y == 3) {
            found = true;
            EXPECT_DOUBLE_EQ(v.u, 3.0);
            EXPECT_DOUBLE_EQ(v.v, 7.0);
            EXPECT_DOUBLE_EQ(v.w, 0.3);
        }
    }
    EXPECT_TRUE(found);
}

// ---------------------------------------------------------------- edges

TEST(ReliefEdges, RowsFollowTheTruncatedEdgeFormula) {
    const struct {
        Vertex a, b;
    } edges[] = {
        {vertex(0, 0, 0, 0), vertex(3, 3, 3, 0)},    {vertex(7, 2, 0, 0), vertex(0, 9, 1, 1)},
        {vertex(5, 0, 0, 0), vertex(5, 6, 0, 6)},    {vertex(100, 3, 0, 0), vertex(1, 40, 0, 0)},
        {vertex(2, 10, 0, 0), vertex(90, 17, 0, 0)}, {vertex(0, 0, 0, 0), vertex(1000, 3, 0, 0)},
    };
    for (const auto& e : edges) {
        std::vector<gdrReliefRasterizer::EdgeRow> table(64);
        gdrReliefRasterizer::stepEdge(e.a, e.b, table.data());
        const int32_t dy = e.b.y - e.a.y;
        for (int32_t k = 0; k < dy; ++k) {
            const auto& row = table[size_t(e.a.y + k)];
            EXPECT_EQ(row.x, int32_t(e.a.x + k * double(e.b.x - e.a.x) / dy)) << k;
            EXPECT_NEAR(row.u, e.a.u + (e.b.u - e.a.u) * k / dy, 1e-12);
        }
        // The last row belongs to the next edge.
        EXPECT_EQ(table[size_t(e.b.y)].x, 0);
    }
}

TEST(ReliefEdges, UpwardEdgesWriteNothingAndBrightnessStaysInRange) {
    std::vector<gdrReliefRasterizer::EdgeRow> table(8);
    gdrReliefRasterizer::stepEdge(vertex(3, 5, 0, 0), vertex(3, 1, 0, 0), table.data());
    gdrReliefRasterizer::stepEdge(vertex(3, 5, 0, 0), vertex(9, 5, 0, 0), table.data());
    for (const auto& row : table)
        EXPECT_EQ(row.x, 0);
    gdrReliefRasterizer::stepEdge(vertex(0, 0, 0, 0, -1.0), vertex(0, 4, 0, 0, 1.0), table.data());
    const double expected[] = {0.0, 0.0, 0.0, 0.5};
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(table[size_t(k)].w, expected[k]) << k;
}

// ---------------------------------------------------------------- pixels

// Each pixel of an axis-aligned quad shows the texel trunc(u + 1), trunc(v +
// 1) of its tile: magnified (u and v advance by a quarter texel per pixel,
// neighbours share a texel) and minified (two texels per pixel).
TEST_F(RasterizerFixture, ElevationPixelsShowTheirTexel) {
    const struct {
        Rect quad;
        int32_t texelsPerFourPixels;
    } cases[] = {{{0, 0, 64, 32, 0, 0, 16, 8}, 1}, {{0, 0, 16, 8, 0, 0, 32, 16}, 8}};
    ElevationTile tile(33, 17);
    for (const auto& c : cases) {
        TestCanvas target(c.quad.x1, c.quad.y1);
        ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
        Vertex corners[4];
        quadOf(c.quad, corners);
        ASSERT_TRUE(rasterizer.drawQuad(Filler::Height, paint(), tile.texture(), corners));
        for (int32_t y = 0; y < target.height; ++y) {
            for (int32_t x = 0; x < target.width; ++x) {
                const int16_t expected = ElevationTile::at(x * c.texelsPerFourPixels / 4 + 1,
                                                           y * c.texelsPerFourPixels / 4 + 1);
                ASSERT_EQ(target.sample(x, y), expected) << x << "," << y;
                ASSERT_EQ(target.colour(x, y), TracingCard::pixelOf(expected)) << x << "," << y;
            }
        }
    }
}

TEST_F(RasterizerFixture, SpanEndsBeforeTheRightAndBottomCorners) {
    ElevationTile tile(8, 8);
    TestCanvas target(20, 20);
    ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
    Vertex corners[4];
    quadOf({3, 4, 11, 9, 0, 0, 7, 7}, corners);
    ASSERT_TRUE(rasterizer.drawQuad(Filler::Height, paint(), tile.texture(), corners));
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            const bool inside = x >= 3 && x < 11 && y >= 4 && y < 9;
            EXPECT_EQ(target.sample(x, y) != kUnwritten, inside) << x << "," << y;
        }
    }
}

// Whatever the quad's shape (convex, dart, bow-tie, mirrored, with flat
// edges or corners on one another), it fills the spans between the rows
// that stepEdge writes for the left chain (backwards from the top corner)
// and the right chain (forwards), later edges over earlier ones; each pixel
// shows the texel of u and v advanced by one step per pixel from the left.
TEST_F(RasterizerFixture, AnyQuadFillsTheRowsOfItsSteppedChains) {
    constexpr int32_t kWidth = 48;
    constexpr int32_t kHeight = 40;
    ElevationTile tile(16, 16);
    std::mt19937 random(1963);
    std::uniform_int_distribution<int32_t> column(0, kWidth - 1);
    std::uniform_int_distribution<int32_t> row(0, kHeight - 1);
    std::uniform_int_distribution<int32_t> texel(0, 15);
    for (int32_t round = 0; round < 400; ++round) {
        Vertex corners[4];
        for (Vertex& corner : corners)
            corner = vertex(column(random), row(random), texel(random), texel(random));
        TestCanvas target(kWidth, kHeight);
        ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
        ASSERT_TRUE(rasterizer.drawQuad(Filler::Height, paint(), tile.texture(), corners));

        int32_t first = 0;
        int32_t last = 0;
        for (int32_t i = 1; i < 4; ++i) {
            first = corners[i].y < corners[first].y ? i : first;
            last = corners[i].y > corners[last].y ? i : last;
        }
        std::vector<gdrReliefRasterizer::EdgeRow> left(kHeight);
        std::vector<gdrReliefRasterizer::EdgeRow> right(kHeight);
        for (int32_t i = first; i != last; i = (i + 3) % 4)
            gdrReliefRasterizer::stepEdge(corners[i], corners[(i + 3) % 4], left.data());
        for (int32_t i = first; i != last; i = (i + 1) % 4)
            gdrReliefRasterizer::stepEdge(corners[i], corners[(i + 1) % 4], right.data());
        std::vector<int16_t> expected(size_t(kWidth * kHeight), kUnwritten);
        for (int32_t y = corners[first].y; y < corners[last].y; ++y) {
            const auto& l = left[size_t(y)];
            const auto& r = right[size_t(y)];
            const int32_t n = r.x - l.x;
            if (n <= 0)
                continue;
            const double du = (r.u - l.u) * (1.0 / n);
            const double dv = (r.v - l.v) * (1.0 / n);
            double u = l.u;
            double v = l.v;
            for (int32_t x = l.x; x < r.x; ++x, u += du, v += dv)
                expected[size_t(y * kWidth + x)] =
                    ElevationTile::at(int32_t(u + 1), int32_t(v + 1));
        }
        ASSERT_EQ(target.samples, expected) << "round " << round;
    }
}

TEST_F(RasterizerFixture, QuadsBeyondTheBordersDrawOnlyTheirVisiblePart) {
    ElevationTile tile(9, 9);
    TestCanvas target(16, 16);
    ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
    // 64 x 64 pixels over 8 x 8 texels, shifted so the target sees the middle.
    Vertex corners[4];
    quadOf({-24, -32, 40, 32, 0, 0, 8, 8}, corners);
    ASSERT_TRUE(rasterizer.drawQuad(Filler::Height, paint(), tile.texture(), corners));
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const int16_t expected = ElevationTile::at((x + 24) / 8 + 1, (y + 32) / 8 + 1);
            ASSERT_EQ(target.sample(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(RasterizerFixture, MirroredQuadsDrawNothing) {
    ElevationTile tile(8, 8);
    TestCanvas target(16, 16);
    ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
    Vertex corners[4];
    quadOf({2, 2, 12, 12, 0, 0, 7, 7}, corners);
    const Vertex mirrored[4] = {corners[1], corners[0], corners[3], corners[2]};
    for (Filler filler : {Filler::Height, Filler::HeightShaded, Filler::HeightShadedBilinear}) {
        rasterizer.drawQuad(filler, paint(), tile.texture(), mirrored);
        EXPECT_TRUE(target.untouched());
    }
}

TEST_F(RasterizerFixture, CornersOutsideTheirTileRefuseTheQuad) {
    ElevationTile tile(8, 8);
    TestCanvas target(16, 16);
    ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Rect cases[] = {
        {0, 0, 16, 16, 0, 0, 8.01, 8},  // beyond the tile's far edge
        {0, 0, 16, 16, 0, 0, 8, 8.01},  // below it
        {0, 0, 16, 16, -0.01, 0, 8, 8}, // left of the tile
        {0, 0, 16, 16, 0, -0.01, 8, 8}, // above
        {0, 0, 16, 16, 0, 0, 16, 16},   // a quad over four tiles
        {0, 0, 16, 16, nan, 0, 8, 8},   // no position at all
    };
    for (const Rect& r : cases) {
        Vertex corners[4];
        quadOf(r, corners);
        for (Filler filler : {Filler::Height, Filler::HeightShadedBilinear, Filler::Palette})
            EXPECT_FALSE(rasterizer.drawQuad(filler, paint(), tile.texture(), corners));
        EXPECT_TRUE(target.untouched());
    }
    // A texture without samples draws nothing either.
    Vertex corners[4];
    quadOf({0, 0, 16, 16, 0, 0, 7, 7}, corners);
    EXPECT_FALSE(rasterizer.drawQuad(Filler::Height, paint(), Texture{}, corners));
    EXPECT_TRUE(target.untouched());
}

// The fillers that read neighbours read up to two samples beyond the texel.
// A quad whose texture runs backwards starts its spans on the tile's far
// corner, the largest position a corner may have, where the next tile's
// first sample (in the border) begins; the reads stay inside a block of
// exactly the tile's size (ASan checks that).
TEST_F(RasterizerFixture, EveryFillerStaysInsideAFullTile) {
    ElevationTile tile(5, 4);
    const struct {
        Filler filler;
        int16_t corner; // the sample of the far corner
    } cases[] = {
        {Filler::Height, ElevationTile::at(6, 5)},
        {Filler::HeightSphere, ElevationTile::at(6, 5)},
        {Filler::HeightShaded, ElevationTile::at(6, 5)},
        {Filler::HeightShadedSphere, ElevationTile::at(6, 5)},
        // Halfway between the tile's last sample and the border's.
        {Filler::HeightBilinear, int16_t((ElevationTile::at(5, 4) + ElevationTile::at(6, 5)) / 2)},
        {Filler::HeightShadedBilinear,
         int16_t((ElevationTile::at(5, 4) + ElevationTile::at(6, 5)) / 2)},
    };
    for (const auto& c : cases) {
        auto exact = std::make_unique<uint8_t[]>(tile.bytes.size());
        std::memcpy(exact.get(), tile.bytes.data(), tile.bytes.size());
        TestCanvas target(50, 40);
        ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
        Vertex corners[4];
        quadOf({0, 0, 50, 40, 5, 4, 0, 0}, corners);
        EXPECT_TRUE(rasterizer.drawQuad(c.filler, paint(), Texture{exact.get(), 5, 4}, corners));
        EXPECT_EQ(target.sample(0, 0), c.corner) << int(c.filler);
    }
    // Palette tiles have no border: the far corner shows their last byte.
    for (int32_t i = 0; i < 256; ++i)
        palette[i] = uint32_t(i);
    for (Filler filler : {Filler::Palette, Filler::PaletteSphere}) {
        auto exact = std::make_unique<uint8_t[]>(5 * 4);
        for (int32_t i = 0; i < 5 * 4; ++i)
            exact[size_t(i)] = uint8_t(i);
        TestCanvas target(50, 40);
        ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
        Vertex corners[4];
        quadOf({0, 0, 50, 40, 5, 4, 0, 0}, corners);
        EXPECT_TRUE(rasterizer.drawQuad(filler, paint(), Texture{exact.get(), 5, 4}, corners));
        EXPECT_EQ(target.colour(0, 0), 0xFF000000u | 19u) << int(filler);
    }
}

// The shaded fillers give what the shader gives for the card heights of the
// texel and its right and lower neighbours: for magnified and minified
// texels, for heights whose steps the memo covers and for larger ones, and
// for height steps that wrap around the light table.
TEST_F(RasterizerFixture, ShadedPixelsAreTheShaderOfTheirHeights) {
    const struct {
        Rect quad;
        int32_t texelsPerFourPixels;
    } mappings[] = {{{0, 0, 32, 32, 0, 0, 8, 8}, 1}, {{0, 0, 16, 16, 0, 0, 32, 32}, 8}};
    const TracingCard identityHeights(1);
    ElevationTile tile(33, 33);
    for (const TracingCard* tracing : {static_cast<const TracingCard*>(&card), &identityHeights}) {
        for (double amp : {40.0, 400.0}) {
            shader.setHeightAmp(amp);
            for (const auto& m : mappings) {
                TestCanvas target(m.quad.x1, m.quad.y1);
                ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
                Vertex corners[4];
                quadOf(m.quad, corners, 0.5);
                const gdrHeightColorCard& c = tracing->card;
                const gdrReliefRasterizer::Paint cardPaint{&tracing->card, &shader, palette};
                for (Filler filler : {Filler::HeightShaded, Filler::HeightShadedSphere}) {
                    ASSERT_TRUE(rasterizer.drawQuad(filler, cardPaint, tile.texture(), corners));
                    for (int32_t y = 0; y < target.height; ++y) {
                        for (int32_t x = 0; x < target.width; ++x) {
                            const int32_t column = x * m.texelsPerFourPixels / 4 + 1;
                            const int32_t row = y * m.texelsPerFourPixels / 4 + 1;
                            const int16_t s = ElevationTile::at(column, row);
                            const double h0 = c.heightAt(s);
                            const double h1 = c.heightAt(ElevationTile::at(column + 1, row));
                            const double h2 = c.heightAt(ElevationTile::at(column, row + 1));
                            gdrBgra colour;
                            c.colorAt(s, colour);
                            gdrBgra expected{};
                            if (filler == Filler::HeightShaded)
                                shader.shade(h0, h1, h2, colour, expected);
                            else
                                shader.shadeDimmed(h0, h1, h2, colour, expected, 0.5);
                            expected.alpha = 255;
                            ASSERT_EQ(target.sample(x, y), s);
                            ASSERT_EQ(target.colour(x, y), expected.value())
                                << x << "," << y << " amp " << amp;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(RasterizerFixture, FlatAreasShadeEveryPixelAlike) {
    std::vector<uint8_t> flat(size_t(11 * 11 * 2), 0);
    for (size_t i = 0; i < flat.size(); i += 2)
        flat[i] = 77;
    TestCanvas target(40, 40);
    ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
    Vertex corners[4];
    quadOf({0, 0, 40, 40, 0, 0, 7, 7}, corners);
    for (Filler filler : {Filler::HeightShaded, Filler::HeightShadedBilinear}) {
        ASSERT_TRUE(rasterizer.drawQuad(filler, paint(), Texture{flat.data(), 8, 8}, corners));
        gdrBgra colour;
        card.card.colorAt(77, colour);
        gdrBgra expected{};
        shader.shade(0, 0, 0, colour, expected);
        expected.alpha = 255;
        for (size_t i = 0; i < target.colours.size(); ++i)
            ASSERT_EQ(target.colours[i], expected.value()) << i;
    }
}

TEST_F(RasterizerFixture, BilinearPixelsBlendTheirFourSamples) {
    ElevationTile tile(9, 9);
    TestCanvas target(16, 16);
    ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
    // Two pixels per texel: every odd pixel lies halfway between samples.
    Vertex corners[4];
    quadOf({0, 0, 16, 16, 0, 0, 8, 8}, corners);
    ASSERT_TRUE(rasterizer.drawQuad(Filler::HeightBilinear, paint(), tile.texture(), corners));
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            // u = x / 2. Texel u lies at column u + 1 (after the border)
            // and its value belongs to its middle, so position u reads at
            // column u + 1/2, where the samples (column + 64 row) blend to
            // that column's number.
            const double value = (x / 2.0 + 0.5) + 64 * (y / 2.0 + 0.5);
            const auto expected = int16_t(int32_t(value));
            ASSERT_EQ(target.sample(x, y), expected) << x << "," << y;
            ASSERT_EQ(target.colour(x, y), TracingCard::pixelOf(expected));
        }
    }
}

// A card that gives a band of samples heights of their own, as dry land
// below sea level has beside the sea floor of the same heights: samples
// 7000 .. 7999 are land 1000 m .. 1 m below sea level, in green; the others
// are their heights, in blue.
struct ShoreCard {
    static constexpr int16_t kFirstLand = 7000;
    static constexpr gdrBgra kSea{200, 120, 40, 255};
    static constexpr gdrBgra kLand{60, 160, 80, 255};
    ShoreCard() {
        constexpr int32_t offset = gdrHeightColorCard::kSampleOffset;
        card.heightRamp(0, gdrHeightColorCard::kEntryCount - 1, -32768, 32767);
        card.colorRamp(0, gdrHeightColorCard::kEntryCount - 1, kSea, kSea);
        card.heightRamp(kFirstLand + offset, kFirstLand + 999 + offset, -1000, -1);
        card.colorRamp(kFirstLand + offset, kFirstLand + 999 + offset, kLand, kLand);
    }
    static int16_t land(int32_t metres) { return int16_t(kFirstLand + 1000 + metres); }
    // The samples of an 8 x 8 tile with its border: sea below columns 0 to
    // 4, land from column 5 on.
    static std::vector<uint8_t> shoreTile(int16_t sea, int16_t land) {
        std::vector<uint8_t> bytes;
        for (int32_t row = 0; row < 11; ++row)
            for (int32_t column = 0; column < 11; ++column) {
                const int16_t sample = column < 5 ? sea : land;
                bytes.push_back(uint8_t(sample));
                bytes.push_back(uint8_t(uint16_t(sample) >> 8));
            }
        return bytes;
    }
    gdrHeightColorCard card;
};

// The sea floor 30 m deep in the left half of the tile, land 26 m below sea
// level in the right half. The bilinear frames blend the heights across the
// shore (the light stays that of nearly flat ground, not of a cliff of
// thousands of metres) and show each side's colour up to the middle between
// the samples, with samples whose heights lie between the two.
TEST_F(RasterizerFixture, BilinearShoresBetweenSamplesOfTwoMeaningsBlendTheirHeights) {
    const ShoreCard shore;
    const std::vector<uint8_t> bytes = ShoreCard::shoreTile(int16_t(-30), ShoreCard::land(-26));
    TestCanvas target(56, 56);
    ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
    Vertex corners[4];
    quadOf({0, 0, 56, 56, 0, 0, 7, 7}, corners); // 8 pixels per sample
    const gdrReliefRasterizer::Paint paint{&shore.card, &shader, nullptr};
    gdrBgra flat{};
    shader.shade(0, 0, 0, ShoreCard::kLand, flat);
    for (const Filler filler : {Filler::HeightBilinear, Filler::HeightShadedBilinear}) {
        ASSERT_TRUE(rasterizer.drawQuad(filler, paint, Texture{bytes.data(), 8, 8}, corners));
        for (int32_t y = 0; y < 56; ++y) {
            for (int32_t x = 0; x < 56; ++x) {
                SCOPED_TRACE(testing::Message() << int(filler) << ": " << x << "," << y);
                const int32_t height = shore.card.heightAt(target.sample(x, y));
                ASSERT_GE(height, -30);
                ASSERT_LE(height, -26);
                // Pixel x shows u = x / 8, read at column u + 1/2 of the
                // samples with their border: columns 4 and 5 meet at u = 4,
                // pixel 32, which either side may take.
                if (x == 32)
                    continue;
                const bool land = x > 32;
                const gdrBgra& unlit = land ? ShoreCard::kLand : ShoreCard::kSea;
                gdrBgra colour;
                colour.setValue(target.colour(x, y));
                if (filler == Filler::HeightBilinear) {
                    ASSERT_EQ(colour.value(), unlit.value());
                } else {
                    ASSERT_NEAR(double(colour.green) / unlit.green,
                                double(flat.green) / ShoreCard::kLand.green, 0.05);
                }
            }
        }
    }
}

// Sea floor 500 m deep beside land 26 m below sea level: the blend of the
// two samples passes through sea-floor samples whose heights lie between the
// two, but the pixels there are not that deep. The heights a pixel reads
// rise steadily across the shore, 128 pixels a sample, and stay between.
TEST_F(RasterizerFixture, BilinearHeightsRiseSteadilyFromTheSeaFloorToLandBelowSeaLevel) {
    const ShoreCard shore;
    const std::vector<uint8_t> bytes = ShoreCard::shoreTile(int16_t(-500), ShoreCard::land(-26));
    TestCanvas target(256, 4);
    ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
    Vertex corners[4];
    quadOf({0, 0, 256, 4, 3, 2, 5, 3}, corners);
    const gdrReliefRasterizer::Paint paint{&shore.card, &shader, nullptr};
    for (const Filler filler : {Filler::HeightBilinear, Filler::HeightShadedBilinear}) {
        ASSERT_TRUE(rasterizer.drawQuad(filler, paint, Texture{bytes.data(), 8, 8}, corners));
        for (int32_t y = 0; y < 4; ++y) {
            int32_t previous = -500;
            for (int32_t x = 0; x < 256; ++x) {
                SCOPED_TRACE(testing::Message() << int(filler) << ": " << x << "," << y);
                const int32_t height = shore.card.heightAt(target.sample(x, y));
                ASSERT_GE(height, previous);
                ASSERT_LE(height, -26);
                previous = height;
            }
            EXPECT_EQ(previous, -26);
        }
    }
}

TEST_F(RasterizerFixture, SphereBrightnessScalesTheColourChannels) {
    ElevationTile tile(9, 9);
    TestCanvas target(16, 16);
    ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
    Vertex corners[4];
    quadOf({0, 0, 16, 16, 0, 0, 8, 8}, corners, 0.5);
    ASSERT_TRUE(rasterizer.drawQuad(Filler::HeightSphere, paint(), tile.texture(), corners));
    const int16_t s = target.sample(5, 5);
    ASSERT_EQ(s, ElevationTile::at(3, 3));
    const gdrBgra full = TracingCard::colourOf(s);
    const gdrBgra half{uint8_t(full.blue / 2), uint8_t(full.green / 2), uint8_t(full.red / 2), 255};
    EXPECT_EQ(target.colour(5, 5), half.value());
}

TEST_F(RasterizerFixture, PaletteColoursOverElevationKeepTheSamples) {
    ElevationTile tile(9, 9);
    std::vector<uint8_t> indices(81);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint8_t(i * 3);
    for (int32_t i = 0; i < 256; ++i)
        palette[i] = 0x00010101u * uint32_t(i);
    TestCanvas target(16, 16);
    ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
    Vertex corners[4];
    quadOf({0, 0, 16, 16, 0, 0, 8, 8}, corners, 0.5);
    ASSERT_TRUE(rasterizer.drawQuad(Filler::Height, paint(), tile.texture(), corners));
    ASSERT_TRUE(
        rasterizer.drawQuad(Filler::Palette, paint(), Texture{indices.data(), 9, 9}, corners));
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const uint8_t index = indices[size_t((y / 2) * 9 + x / 2)];
            ASSERT_EQ(target.colour(x, y), palette[index] | 0xFF000000u) << x << "," << y;
            ASSERT_EQ(target.sample(x, y), ElevationTile::at(x / 2 + 1, y / 2 + 1));
        }
    }
    ASSERT_TRUE(rasterizer.drawQuad(Filler::PaletteSphere, paint(), Texture{indices.data(), 9, 9},
                                    corners));
    const uint8_t index = indices[size_t(3 * 9 + 3)];
    EXPECT_EQ(target.colour(7, 7), (0x00010101u * (index / 2)) | 0xFF000000u);
}

TEST_F(RasterizerFixture, TargetsTallerThanFiveThousandRowsAreFilledToTheBottom) {
    ElevationTile tile(4, 8);
    TestCanvas target(3, 6400);
    ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
    Vertex corners[4];
    quadOf({0, 0, 3, 6400, 0, 0, 3, 7}, corners);
    ASSERT_TRUE(rasterizer.drawQuad(Filler::Height, paint(), tile.texture(), corners));
    for (int32_t y : {0, 4999, 5000, 6399})
        EXPECT_EQ(target.sample(0, y), ElevationTile::at(1, int32_t(y * 7.0 / 6400) + 1)) << y;
}

TEST(ReliefCanvas, EmptyCanvasesAreRefused) {
    gdrReliefRasterizer rasterizer;
    uint32_t pixel = 0;
    EXPECT_FALSE(rasterizer.setCanvas({nullptr, nullptr, 4, 4}));
    EXPECT_FALSE(rasterizer.setCanvas({&pixel, nullptr, 0, 1}));
    EXPECT_FALSE(rasterizer.setCanvas({&pixel, nullptr, 1, -5}));
    Vertex corners[4];
    quadOf({0, 0, 1, 1, 0, 0, 0, 0}, corners);
    std::vector<uint8_t> samples(32, 0);
    EXPECT_FALSE(rasterizer.drawQuad(Filler::Height, {}, Texture{samples.data(), 1, 1}, corners));
}
