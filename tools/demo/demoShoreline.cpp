#include "tools/demo/demoShoreline.h"

#include "tools/demo/demoReliefGrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kKmPerDegree = 6371.0 * std::numbers::pi / 180.0;

double rowLatitude(int y, int height) {
    return 90.0 - (y + 0.5) * 180.0 / height;
}

} // namespace

std::vector<uint8_t> demoShoreline::landMask(const std::vector<demoPath>& rings, int width,
                                             int height) {
    std::vector<uint8_t> mask(size_t(width) * size_t(height), 0);
    if (width <= 0 || height <= 0)
        return mask;
    // Scanline fill: the longitudes where each row's centre line crosses an
    // edge, then the samples between the first and second crossing, the third
    // and fourth, and so on.
    std::vector<std::vector<float>> crossings(static_cast<size_t>(height));
    const double rowsPerDegree = height / 180.0;
    for (const demoPath& ring : rings) {
        for (size_t i = 0; i < ring.size(); ++i) {
            const demoLonLat& a = ring[i];
            const demoLonLat& b = ring[(i + 1) % ring.size()];
            if (a.lat == b.lat)
                continue;
            // Rows whose centre latitude lies in [low, high): each crossing
            // counted once where two edges meet.
            const double low = std::min(a.lat, b.lat);
            const double high = std::max(a.lat, b.lat);
            const int first = std::max(0, int(std::ceil((90.0 - high) * rowsPerDegree - 0.5)));
            const int last =
                std::min(height - 1, int(std::ceil((90.0 - low) * rowsPerDegree - 0.5)) - 1);
            for (int y = first; y <= last; ++y) {
                const double lat = rowLatitude(y, height);
                if (lat < low || lat >= high)
                    continue;
                const double t = (lat - a.lat) / (b.lat - a.lat);
                crossings[size_t(y)].push_back(float(a.lon + t * (b.lon - a.lon)));
            }
        }
    }
    const double columnsPerDegree = width / 360.0;
    for (int y = 0; y < height; ++y) {
        std::vector<float>& row = crossings[size_t(y)];
        std::sort(row.begin(), row.end());
        uint8_t* out = mask.data() + size_t(y) * size_t(width);
        for (size_t i = 0; i + 1 < row.size(); i += 2) {
            // Samples whose centre longitude lies in [row[i], row[i + 1]).
            const int from = std::max(0, int(std::ceil((row[i] + 180.0) * columnsPerDegree - 0.5)));
            const int to =
                std::min(width, int(std::ceil((row[i + 1] + 180.0) * columnsPerDegree - 0.5)));
            if (from < to)
                std::fill(out + from, out + to, uint8_t(1));
        }
    }
    return mask;
}

bool demoShoreline::nearSea(const std::vector<uint8_t>& land, int width, int height, int x, int y) {
    const double degreesPerRow = 180.0 / height;
    const double degreesPerColumn = 360.0 / width;
    const double belt2 = kCoastBeltKm * kCoastBeltKm;
    const int rows = int(std::ceil(kCoastBeltKm / (degreesPerRow * kKmPerDegree)));
    const double latitude = rowLatitude(y, height);
    for (int row = std::max(0, y - rows); row <= std::min(height - 1, y + rows); ++row) {
        const double dyKm = (row - y) * degreesPerRow * kKmPerDegree;
        const double meanLat = (latitude + rowLatitude(row, height)) / 2;
        const double columnKm =
            degreesPerColumn * kKmPerDegree * std::cos(meanLat * std::numbers::pi / 180.0);
        const double left2 = belt2 - dyKm * dyKm;
        if (left2 < 0)
            continue;
        const int columns =
            std::min(width / 2, int(std::floor(std::sqrt(left2) / std::max(columnKm, 1e-9))));
        const uint8_t* line = land.data() + size_t(row) * size_t(width);
        for (int dx = -columns; dx <= columns; ++dx)
            if (!line[size_t(((x + dx) % width + width) % width)])
                return true;
    }
    return false;
}

void demoShoreline::apply(demoReliefGrid& grid, const std::vector<uint8_t>& land) {
    const int width = grid.width();
    const int height = grid.height();
    if (land.size() != size_t(width) * size_t(height))
        return;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int16_t metres = grid.at(x, y);
            if (!land[size_t(y) * size_t(width) + size_t(x)]) {
                if (metres > kSeaCeiling)
                    grid.set(x, y, kSeaCeiling);
            } else if (metres < kCoastFloor &&
                       (metres > -kNoiseDepth || nearSea(land, width, height, x, y))) {
                grid.set(x, y, kCoastFloor);
            }
        }
    }
}
