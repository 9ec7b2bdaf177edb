#include "render/gdrReliefRasterizer.h"

#include "map/gdrHeightColorCard.h"
#include "map/gdrHeightColorShader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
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

// A card as the atlas's topographic schemes make it: the sea floor blue
// below 0 m, land from green at 0 m through yellow at 1000 m to brown at
// 3000 m, the samples being their heights; and a run of samples of their
// own for land below sea level and its rim, 7000 .. 8999 for -1000 .. 999
// m, green below sea level and from 0 m on in the colours of the land of
// the same heights.
struct DepressionCard {
    static constexpr int32_t kOffset = gdrHeightColorCard::kSampleOffset;
    static constexpr int32_t kFirst = 7000;
    static constexpr gdrBgra kDeep{120, 40, 10, 255};
    static constexpr gdrBgra kShallow{235, 205, 170, 255};
    static constexpr gdrBgra kLow{90, 150, 95, 255};
    static constexpr gdrBgra kHill{135, 210, 215, 255};
    static constexpr gdrBgra kMountain{95, 135, 185, 255};
    DepressionCard() {
        card.heightRamp(0, gdrHeightColorCard::kEntryCount - 1, -32768, 32767);
        card.colorRamp(0, kOffset - 1, kDeep, kShallow);
        landRamp(kOffset);
        card.colorRamp(kOffset + 1000, kOffset + 3000, kHill, kMountain);
        card.colorRamp(kOffset + 3000, gdrHeightColorCard::kEntryCount - 1, kMountain, kMountain);
        card.heightRamp(kOffset + kFirst, kOffset + kFirst + 1999, -1000, 999);
        card.colorRamp(kOffset + kFirst, kOffset + kFirst + 999, kLow, kLow);
        landRamp(kOffset + kFirst + 1000);
    }
    // The land from 0 m to 999 m from the entry of 0 m on.
    void landRamp(int32_t entry) { card.colorRamp(entry, entry + 999, kLow, kHill); }
    static int16_t depression(int32_t metres) { return int16_t(kFirst + 1000 + metres); }
    // Land of the metres as the data marks it: in the depression's run up
    // to 999 m where it belongs to one, else in the ordinary one.
    static int16_t ground(int32_t metres, bool inDepression) {
        return inDepression && metres < 1000 ? depression(metres) : int16_t(metres);
    }
    // Water as a person sees it: clearly more blue than red and green.
    static bool isWater(uint32_t pixel) {
        const int32_t blue = int32_t(pixel & 0xFF);
        const int32_t green = int32_t((pixel >> 8) & 0xFF);
        const int32_t red = int32_t((pixel >> 16) & 0xFF);
        return blue >= red + 20 && blue >= green + 10;
    }
    gdrHeightColorCard card;
};

// An 8 x 8 tile with its border whose sample at (column, row) of the
// stored samples is sampleAt(column, row), drawn by a bilinear filler with
// texture positions 0 .. 7 on size x size pixels (8 a sample at 56).
template <class SampleAt>
TestCanvas drawnTile(gdrReliefRasterizer& rasterizer, const gdrReliefRasterizer::Paint& paint,
                     Filler filler, SampleAt sampleAt, int32_t size = 56) {
    std::vector<uint8_t> bytes;
    for (int32_t row = 0; row < 11; ++row)
        for (int32_t column = 0; column < 11; ++column) {
            const int16_t sample = sampleAt(column, row);
            bytes.push_back(uint8_t(sample));
            bytes.push_back(uint8_t(uint16_t(sample) >> 8));
        }
    TestCanvas target(size, size);
    EXPECT_TRUE(rasterizer.setCanvas(target.canvas()));
    Vertex corners[4];
    quadOf({0, 0, size, size, 0, 0, 7, 7}, corners);
    EXPECT_TRUE(rasterizer.drawQuad(filler, paint, Texture{bytes.data(), 8, 8}, corners));
    return target;
}

// Places where water pixels meet only at their corners: 2 x 2 pixels with
// water on one diagonal and land on the other, the checkerboard a shore
// drawn in quarters of samples shows.
int32_t diagonalTouches(const TestCanvas& target) {
    int32_t touches = 0;
    for (int32_t y = 0; y + 1 < target.height; ++y)
        for (int32_t x = 0; x + 1 < target.width; ++x) {
            const bool a = DepressionCard::isWater(target.colour(x, y));
            const bool b = DepressionCard::isWater(target.colour(x + 1, y));
            const bool c = DepressionCard::isWater(target.colour(x, y + 1));
            const bool d = DepressionCard::isWater(target.colour(x + 1, y + 1));
            touches += a == d && b == c && a != b;
        }
    return touches;
}

// The pixels 4-connected to (x, y) whose kind (water or land) is its kind.
std::vector<bool> reachable(const TestCanvas& target, int32_t x, int32_t y) {
    std::vector<bool> seen(size_t(target.width) * size_t(target.height));
    const bool water = DepressionCard::isWater(target.colour(x, y));
    std::vector<std::pair<int32_t, int32_t>> open = {{x, y}};
    seen[size_t(y) * size_t(target.width) + size_t(x)] = true;
    while (!open.empty()) {
        const auto [px, py] = open.back();
        open.pop_back();
        const std::pair<int32_t, int32_t> next[] = {
            {px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
        for (const auto& [nx, ny] : next) {
            if (nx < 0 || ny < 0 || nx >= target.width || ny >= target.height)
                continue;
            const size_t at = size_t(ny) * size_t(target.width) + size_t(nx);
            if (!seen[at] && DepressionCard::isWater(target.colour(nx, ny)) == water) {
                seen[at] = true;
                open.emplace_back(nx, ny);
            }
        }
    }
    return seen;
}

// Dry land below sea level (polders) beside land just above it: the cells
// between blend heights below 0 m, which the ordinary samples would draw as
// sea floor. No pixel there is water, and every height read lies between
// the two.
TEST_F(RasterizerFixture, LandBelowSeaLevelMeetsLandAboveItWithoutWater) {
    const DepressionCard depression;
    const gdrReliefRasterizer::Paint paint{&depression.card, &shader, nullptr};
    const struct {
        int32_t polder;
        int32_t land;
    } cases[] = {{-5, 1}, {-27, 1}, {-3, 4}, {-60, 12}};
    for (const auto& shore : cases) {
        for (const Filler filler : {Filler::HeightBilinear, Filler::HeightShadedBilinear}) {
            SCOPED_TRACE(testing::Message() << shore.polder << " m beside " << shore.land
                                            << " m, filler " << int(filler));
            // The polder in the left columns and down a diagonal, so that
            // cells meet it on two, one and three corners.
            const TestCanvas target =
                drawnTile(rasterizer, paint, filler, [&](int32_t c, int32_t r) {
                    return c < 4 || c < r ? DepressionCard::depression(shore.polder)
                                          : int16_t(shore.land);
                });
            int32_t water = 0;
            for (int32_t y = 0; y < 56; ++y)
                for (int32_t x = 0; x < 56; ++x) {
                    water += DepressionCard::isWater(target.colour(x, y));
                    const int32_t height = depression.card.heightAt(target.sample(x, y));
                    ASSERT_GE(height, shore.polder) << x << "," << y;
                    ASSERT_LE(height, shore.land) << x << "," << y;
                }
            EXPECT_EQ(water, 0);
        }
    }
}

// A dam of land below sea level, one sample wide, running diagonally
// through a sea of like depth: its cells hold land and sea on alternate
// corners. They are not split into quarters that touch at their corners
// only: the diagonal of the higher ground runs through, the dam unbroken
// where it is the higher, the sea open across it where that is.
TEST_F(RasterizerFixture, LandBelowSeaLevelAndSeaOnAlternateCornersMakeNoCheckerboard) {
    const DepressionCard depression;
    const gdrReliefRasterizer::Paint paint{&depression.card, &shader, nullptr};
    const struct {
        int32_t dam;
        int32_t sea;
    } cases[] = {{-2, -3}, {-4, -3}, {-3, -3}};
    for (const auto& shore : cases) {
        for (const Filler filler : {Filler::HeightBilinear, Filler::HeightShadedBilinear}) {
            SCOPED_TRACE(testing::Message() << "dam " << shore.dam << " m, sea " << shore.sea
                                            << " m, filler " << int(filler));
            // 7 pixels a sample, so that no pixel lies on a cell's middle,
            // where its quarters would meet.
            const TestCanvas target = drawnTile(
                rasterizer, paint, filler,
                [&](int32_t c, int32_t r) {
                    return c == r ? DepressionCard::depression(shore.dam) : int16_t(shore.sea);
                },
                49);
            EXPECT_EQ(diagonalTouches(target), 0);
            // The sample in column c, row r of the stored samples (the
            // border counted) lies at texture position c - 1/2, r - 1/2,
            // on pixel 7 (c - 1/2): those of the dam at columns and rows
            // 1 and 7 on pixels 3 and 45, of the sea beside them.
            EXPECT_FALSE(DepressionCard::isWater(target.colour(3, 3)));
            EXPECT_FALSE(DepressionCard::isWater(target.colour(45, 45)));
            EXPECT_TRUE(DepressionCard::isWater(target.colour(45, 3)));
            EXPECT_TRUE(DepressionCard::isWater(target.colour(3, 45)));
            const std::vector<bool> dam = reachable(target, 3, 3);
            const std::vector<bool> sea = reachable(target, 45, 3);
            const bool damJoined = dam[45 * 49 + 45];
            const bool seaJoined = sea[45 * 49 + 3];
            // Where the dam is not lower than the sea (on equal heights
            // the run of the higher samples, the dam's), it runs through.
            EXPECT_EQ(damJoined, shore.dam >= shore.sea);
            EXPECT_EQ(seaJoined, shore.dam < shore.sea);
        }
    }
}

// Ground rising evenly across a depression's rim, where the depression's
// own samples end at the 1000 m contour and the ordinary ones go on: the
// heights read rise along every row and column, and no pixel stands out
// from both neighbours in colour (no darker line, no speck).
TEST_F(RasterizerFixture, GroundRisingAcrossADepressionsRimShowsNoLinesOrSpecks) {
    const DepressionCard depression;
    const gdrReliefRasterizer::Paint paint{&depression.card, &shader, nullptr};
    const struct {
        int32_t start, perColumn, perRow;
    } slopes[] = {{700, 60, 40}, {300, 150, 100}, {-50, 200, 150}, {900, 20, 30}};
    const auto channelSum = [](uint32_t a, uint32_t b) {
        int32_t sum = 0;
        for (int32_t shift = 0; shift < 24; shift += 8)
            sum += std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF));
        return sum;
    };
    // A pixel unlike both neighbours on a line while they are alike.
    const auto standsOut = [&](uint32_t before, uint32_t pixel, uint32_t after) {
        const int32_t a = channelSum(before, pixel);
        const int32_t b = channelSum(pixel, after);
        return a > 12 && b > 12 && 2 * channelSum(before, after) < std::min(a, b);
    };
    for (const auto& slope : slopes) {
        SCOPED_TRACE(testing::Message() << slope.start << " m + " << slope.perColumn
                                        << " m a column + " << slope.perRow << " m a row");
        const TestCanvas target =
            drawnTile(rasterizer, paint, Filler::HeightBilinear, [&](int32_t c, int32_t r) {
                return DepressionCard::ground(slope.start + slope.perColumn * c + slope.perRow * r,
                                              true);
            });
        int32_t falls = 0;
        int32_t outstanding = 0;
        for (int32_t y = 0; y < 56; ++y)
            for (int32_t x = 0; x < 56; ++x) {
                const int32_t height = depression.card.heightAt(target.sample(x, y));
                if (x > 0)
                    falls += height < depression.card.heightAt(target.sample(x - 1, y));
                if (y > 0)
                    falls += height < depression.card.heightAt(target.sample(x, y - 1));
                if (x > 0 && x < 55)
                    outstanding += standsOut(target.colour(x - 1, y), target.colour(x, y),
                                             target.colour(x + 1, y));
                if (y > 0 && y < 55)
                    outstanding += standsOut(target.colour(x, y - 1), target.colour(x, y),
                                             target.colour(x, y + 1));
            }
        EXPECT_EQ(falls, 0);
        EXPECT_EQ(outstanding, 0);
    }
}

// A lake of the ordinary samples (water 559 m below sea level) beside dry
// land below sea level, whose own samples reach down to 528 m below sea
// level at the lake's north end, as at the Dead Sea: the land beside the
// lake is 49 m high next to two rows of the lake's samples and lower
// elsewhere. The shore has no steps where one cell meets the next: no
// column of pixels passes from land to water and back.
TEST_F(RasterizerFixture, ALakeBesideLandBelowSeaLevelHasNoStepsAlongItsShore) {
    const DepressionCard depression;
    const gdrReliefRasterizer::Paint paint{&depression.card, &shader, nullptr};
    for (const Filler filler : {Filler::HeightBilinear, Filler::HeightShadedBilinear}) {
        SCOPED_TRACE(int(filler));
        const TestCanvas target = drawnTile(rasterizer, paint, filler, [](int32_t c, int32_t r) {
            if (c < 4)
                return DepressionCard::depression(49);
            if (c == 4)
                return DepressionCard::depression(r < 4 ? -151 : r < 6 ? 49 : -291);
            return r < 4 ? DepressionCard::depression(-528) : int16_t(-559);
        });
        for (int32_t x = 0; x < 56; ++x) {
            int32_t changes = 0;
            for (int32_t y = 1; y < 56; ++y)
                changes += DepressionCard::isWater(target.colour(x, y)) !=
                           DepressionCard::isWater(target.colour(x, y - 1));
            EXPECT_LE(changes, 1) << "column " << x;
        }
    }
}

// A colour scheme whose heights are the extremes of int32, changing from
// sample to sample (INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX over four
// samples), so that every sample is a run of its own and blends of heights
// lie far outside any sample's range: every elevation filler draws every
// pixel with one of the tile's samples in the colour the card gives it
// (the sanitizer build checks the arithmetic on the way).
TEST_F(RasterizerFixture, ExtremeCardHeightsDrawSamplesOfTheTile) {
    constexpr int32_t kHeights[4] = {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
    for (int32_t entry = 0; entry < gdrHeightColorCard::kEntryCount; ++entry) {
        const int32_t sample = entry - gdrHeightColorCard::kSampleOffset;
        const int32_t height = kHeights[sample & 3];
        card.card.heightRamp(entry, entry, height, height);
    }
    ElevationTile tile(9, 9);
    const int16_t lowest = ElevationTile::at(0, 0);
    const int16_t highest = ElevationTile::at(11, 11);
    for (const Filler filler :
         {Filler::Height, Filler::HeightSphere, Filler::HeightShaded, Filler::HeightShadedSphere,
          Filler::HeightBilinear, Filler::HeightShadedBilinear}) {
        SCOPED_TRACE(int(filler));
        TestCanvas target(40, 40);
        ASSERT_TRUE(rasterizer.setCanvas(target.canvas()));
        Vertex corners[4];
        quadOf({0, 0, 40, 40, 0, 0, 8, 8}, corners);
        ASSERT_TRUE(rasterizer.drawQuad(filler, paint(), tile.texture(), corners));
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const int16_t s = target.sample(x, y);
                ASSERT_GE(s, lowest) << x << "," << y;
                ASSERT_LE(s, highest) << x << "," << y;
                if (filler == Filler::Height || filler == Filler::HeightBilinear) {
                    ASSERT_EQ(target.colour(x, y), TracingCard::pixelOf(s)) << x << "," << y;
                }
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

// A canvas that clears ends as clearing it first and drawing then leaves
// it, cleared a row whole or only where no span draws, whatever order the
// spans of a row come in (apart, meeting, overlapping, nested; spans apart
// from two held stretches join the nearer ones) and where spans of colours
// alone (the palette) reach pixels no span of samples reaches.
TEST_F(RasterizerFixture, AClearingCanvasEndsAsClearingItFirstLeaves) {
    ElevationTile tile(8, 8);
    std::vector<uint8_t> indices(64);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint8_t(i * 7 + 1);
    for (int32_t i = 0; i < 256; ++i)
        palette[i] = 0x00030201u * uint32_t(i);
    const Texture paletteTile{indices.data(), 8, 8};
    struct Piece {
        Filler filler;
        Rect rect;
    };
    // Rows 0, 1 and 13 .. 15 no piece reaches; the rows between end apart.
    const Piece pieces[] = {
        {Filler::HeightBilinear, {40, 2, 50, 12, 0, 0, 4, 4}},
        {Filler::HeightShadedBilinear, {70, 4, 80, 10, 1, 1, 5, 7}},
        {Filler::Height, {5, 3, 15, 11, 0, 0, 7, 7}},
        {Filler::HeightBilinear, {15, 2, 40, 12, 0, 0, 8, 8}},
        {Filler::HeightBilinear, {20, 4, 30, 9, 2, 2, 6, 6}},
        {Filler::Palette, {90, 5, 100, 9, 0, 0, 8, 8}},
        {Filler::Palette, {45, 6, 75, 8, 0, 0, 8, 8}},
    };
    constexpr int32_t kWidth = 110;
    constexpr int32_t kHeight = 16;
    constexpr uint32_t kBackground = 0xFF102030u;
    constexpr int16_t kNoSample = -30000;
    std::vector<int32_t> order(std::size(pieces));
    std::iota(order.begin(), order.end(), 0);
    do {
        // Every ordering of the first five pieces, each with the palette
        // pieces first, between and last.
        for (const int32_t paletteAt : {0, 3, 5}) {
            std::vector<int32_t> drawn(order.begin(), order.begin() + 5);
            drawn.insert(drawn.begin() + paletteAt, {5, 6});
            TestCanvas reference(kWidth, kHeight);
            std::fill(reference.colours.begin(), reference.colours.end(), kBackground);
            std::fill(reference.samples.begin(), reference.samples.end(), kNoSample);
            ASSERT_TRUE(rasterizer.setCanvas(reference.canvas()));
            const auto draw = [&] {
                for (const int32_t i : drawn) {
                    Vertex corners[4];
                    quadOf(pieces[i].rect, corners);
                    const bool colours = pieces[i].filler == Filler::Palette;
                    ASSERT_TRUE(rasterizer.drawQuad(pieces[i].filler, paint(),
                                                    colours ? paletteTile : tile.texture(),
                                                    corners));
                }
            };
            draw();
            for (const bool wholeRows : {true, false}) {
                SCOPED_TRACE(::testing::Message()
                             << (wholeRows ? "whole rows" : "only what no span draws") << ", order "
                             << ::testing::PrintToString(drawn));
                TestCanvas target(kWidth, kHeight); // stale pixels and samples
                gdrReliefRasterizer::Canvas canvas = target.canvas();
                canvas.clears = true;
                canvas.clearsWholeRows = wholeRows;
                canvas.background = kBackground;
                canvas.noSample = kNoSample;
                ASSERT_TRUE(rasterizer.setCanvas(canvas));
                draw();
                rasterizer.finishCanvas();
                ASSERT_EQ(target.colours, reference.colours);
                ASSERT_EQ(target.samples, reference.samples);
            }
        }
    } while (std::next_permutation(order.begin(), order.begin() + 5));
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
