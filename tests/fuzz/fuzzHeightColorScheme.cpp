// Reads the input as a height-colour scheme file the way the atlas loads one
// into its database, then draws a small elevation tile through each card it
// gives with every elevation filler: a scheme may give samples any heights
// and colours, and the fillers blend and shade through them. The bytes after
// the first NUL, when there are any, are the tile's samples (repeated to
// fill it); otherwise samples climb through the land and sea ranges.
#include "fuzzMemoryFile.h"

#include "map/gdrDatabase.h"
#include "render/gdrReliefRasterizer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kTileSamples = 8;
constexpr int32_t kStoredSide = kTileSamples + 3; // with the border
constexpr int32_t kCanvasSide = 24;

std::vector<uint8_t> tileSamples(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(size_t(2 * kStoredSide * kStoredSide));
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto climbing = uint16_t(int32_t(i / 2) * 977 - 12000);
        bytes[i] = size > 0 ? data[i % size] : uint8_t(i % 2 ? climbing >> 8 : climbing);
    }
    return bytes;
}

void drawEveryFiller(gdrDatabase& database, const std::vector<uint8_t>& samples) {
    using Filler = gdrReliefRasterizer::Filler;
    std::vector<uint32_t> colours(kCanvasSide * kCanvasSide);
    std::vector<int16_t> drawn(kCanvasSide * kCanvasSide);
    gdrReliefRasterizer rasterizer;
    if (!rasterizer.setCanvas({colours.data(), drawn.data(), kCanvasSide, kCanvasSide}))
        std::abort();
    const gdrReliefRasterizer::Paint paint{&database.currentCard(), &database.shader(), nullptr};
    const gdrReliefRasterizer::Texture texture{samples.data(), kTileSamples, kTileSamples};
    // Magnified, with the texture turned a little, so that pixels blend
    // inside cells and spans run across rows of samples.
    gdrReliefRasterizer::Vertex corners[4];
    const double u[4] = {0.3, 7.9, 7.6, 0.0};
    const double v[4] = {0.0, 0.4, 8.0, 7.7};
    const int32_t x[4] = {0, kCanvasSide, kCanvasSide, 0};
    const int32_t y[4] = {0, 0, kCanvasSide, kCanvasSide};
    for (int32_t i = 0; i < 4; ++i) {
        corners[i].x = x[i];
        corners[i].y = y[i];
        corners[i].u = u[i];
        corners[i].v = v[i];
        corners[i].w = 0.75;
    }
    for (const Filler filler :
         {Filler::Height, Filler::HeightSphere, Filler::HeightShaded, Filler::HeightShadedSphere,
          Filler::HeightBilinear, Filler::HeightShadedBilinear})
        if (!rasterizer.drawQuad(filler, paint, texture, corners))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzMemoryFile input("height-scheme-input");
    const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t schemeSize = end ? size_t(end - data) : size;
    input.replace(data, schemeSize);
    const std::vector<uint8_t> samples =
        end ? tileSamples(end + 1, size - schemeSize - 1) : tileSamples(nullptr, 0);
    gdrDatabase database;
    if (!database.loadHeightColorMapper(input.path))
        return 0;
    drawEveryFiller(database, samples);
    // The card of the finest scales, where a scheme has two.
    database.selectForScale(1);
    drawEveryFiller(database, samples);
    return 0;
}
