/*
 * Rasterises land rings into a mask and reshapes a relief grid with it. The sea is capped at
 * kSeaCeiling, and land below sea level is raised to kCoastFloor unless it belongs to a known
 * inland depression or a deep lake bed. Other land is capped, and the depressions and the low rim
 * beside them are remapped through demoDepressionLand::sample. apply finds the depressions on the
 * unchanged grid before writing any sample, and runs the rim pass after the first pass. Columns
 * wrap around the globe, while rows stop at the poles.
 */
#include "tools/demo/demoShoreline.h"

#include "tools/demo/demoDepressionLand.h"
#include "tools/demo/demoReliefGrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Kilometres per degree of a great circle on a sphere of mean Earth radius 6371 km, about 111.19.
constexpr double kKmPerDegree = 6371.0 * std::numbers::pi / 180.0;

// Gives the centre latitude of row y; e.g. with 180 rows, row 0 is 89.5 and row 179 is -89.5.
double rowLatitude(int y, int height) {
    return 90.0 - (y + 0.5) * 180.0 / height;
}

// Gives the centre longitude of column x; e.g. with 360 columns, column 0 is -179.5.
double columnLongitude(int x, int width) {
    return (x + 0.5) * 360.0 / width - 180.0;
}

// Whether the land sample (x, y) has a sea sample within km.
bool seaWithin(const std::vector<uint8_t>& land, int width, int height, int x, int y, double km) {
    const double degreesPerRow = 180.0 / height;
    const double degreesPerColumn = 360.0 / width;
    const double belt2 = km * km;
    // Counts the rows within reach: e.g. 1800 rows (0.1 degree, 11.12 km each) and 20 km give 2
    // rows each way.
    const int rows = int(std::ceil(km / (degreesPerRow * kKmPerDegree)));
    const double latitude = rowLatitude(y, height);
    for (int row = std::max(0, y - rows); row <= std::min(height - 1, y + rows); ++row) {
        const double dyKm = (row - y) * degreesPerRow * kKmPerDegree;
        const double meanLat = (latitude + rowLatitude(row, height)) / 2;
        const double columnKm =
            degreesPerColumn * kKmPerDegree * std::cos(meanLat * std::numbers::pi / 180.0);
        // This is the squared half-width of the disc left at this row; rows beyond the radius have
        // none.
        const double left2 = belt2 - dyKm * dyKm;
        if (left2 < 0)
            continue;
        // Columns narrow with the cosine of the mean latitude. The cap at half the width stops a
        // row near the pole from wrapping onto itself, and the 1e-9 floor keeps the division
        // finite.
        const int columns =
            std::min(width / 2, int(std::floor(std::sqrt(left2) / std::max(columnKm, 1e-9))));
        const uint8_t* line = land.data() + size_t(row) * size_t(width);
        // The double modulo makes negative offsets wrap to the far end of the row.
        for (int dx = -columns; dx <= columns; ++dx)
            if (!line[size_t(((x + dx) % width + width) % width)])
                return true;
    }
    return false;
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
    // Crossings of all rings are pooled per row, so the fill is even-odd: a ring inside another (a
    // lake or a hole) clears what the outer one filled.
    for (const demoPath& ring : rings) {
        for (size_t i = 0; i < ring.size(); ++i) {
            const demoLonLat& a = ring[i];
            const demoLonLat& b = ring[(i + 1) % ring.size()];
            // A horizontal edge never crosses a row centre, and it would divide by zero in the
            // interpolation below.
            if (a.lat == b.lat)
                continue;
            // Rows whose centre latitude lies in [low, high): each crossing
            // counted once where two edges meet. The row range is widened by
            // one each way and the test below decides: a vertex on a row's
            // centre line (Natural Earth's lakes have many) must count for
            // exactly one of its edges, which rounding in the range alone
            // would not ensure.
            const double low = std::min(a.lat, b.lat);
            const double high = std::max(a.lat, b.lat);
            // Row y's centre lies at (90 - lat) * rowsPerDegree - 0.5 rows, so ceil gives the
            // first row whose centre is at or below a latitude.
            const int first = std::max(0, int(std::ceil((90.0 - high) * rowsPerDegree - 0.5)) - 1);
            const int last =
                std::min(height - 1, int(std::ceil((90.0 - low) * rowsPerDegree - 0.5)));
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
        // Sorting makes consecutive pairs bound the land; an odd crossing left over at the end is
        // ignored.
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
    return seaWithin(land, width, height, x, y, kCoastBeltKm);
}

std::vector<uint8_t> demoShoreline::depressions(const demoReliefGrid& grid,
                                                const std::vector<uint8_t>& land,
                                                const std::vector<uint8_t>& lakes,
                                                std::span<const demoKnownDepressions::Area> known) {
    const int width = grid.width();
    const int height = grid.height();
    const size_t count = size_t(width) * size_t(height);
    std::vector<uint8_t> marks(count, 0);
    // Masks of the wrong size yield no depressions.
    if (land.size() != count || lakes.size() != count)
        return marks;
    const auto low = [&](size_t i) {
        return land[i] && !lakes[i] &&
               grid.at(int(i % size_t(width)), int(i / size_t(width))) < kCoastFloor;
    };
    // Far inland means beyond the larger of the coast belt and the width of kBlurSamples rows in
    // kilometres.
    const double inlandKm = std::max(kCoastBeltKm, kBlurSamples * 180.0 / height * kKmPerDegree);
    // Each group is walked once; its members are marked visited (2) and
    // become depression (1) when the group holds a deep sample far inland
    // within the known bounds.
    constexpr uint8_t kVisited = 2;
    std::vector<size_t> group;
    std::vector<size_t> queue;
    // Depth-first search over the 8 neighbours (columns wrapping, rows stopping at the poles),
    // marking each sample when it is queued so that no sample enters a group twice.
    for (size_t start = 0; start < count; ++start) {
        if (marks[start] || !low(start))
            continue;
        group.clear();
        queue.assign(1, start);
        marks[start] = kVisited;
        bool inland = false;
        while (!queue.empty()) {
            const size_t i = queue.back();
            queue.pop_back();
            group.push_back(i);
            const int x = int(i % size_t(width));
            const int y = int(i / size_t(width));
            // One qualifying sample lifts the whole group, and the short-circuit skips the costly
            // sea search once one is found.
            inland = inland || (grid.at(x, y) <= -kNoiseDepth &&
                                demoKnownDepressions::anyHolds(known, columnLongitude(x, width),
                                                               rowLatitude(y, height)) &&
                                !seaWithin(land, width, height, x, y, inlandKm));
            for (int dy = -1; dy <= 1; ++dy) {
                const int row = y + dy;
                if (row < 0 || row >= height)
                    continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    const size_t j = size_t(row) * size_t(width) + size_t((x + dx + width) % width);
                    if (!marks[j] && low(j)) {
                        marks[j] = kVisited;
                        queue.push_back(j);
                    }
                }
            }
        }
        if (inland)
            for (const size_t i : group)
                marks[i] = 1;
    }
    // Visited groups that failed the test (2) become 0, so the result holds only 0 and 1.
    for (uint8_t& mark : marks)
        mark = mark == 1;
    return marks;
}

void demoShoreline::apply(demoReliefGrid& grid, const std::vector<uint8_t>& land,
                          const std::vector<uint8_t>& lakes,
                          std::span<const demoKnownDepressions::Area> known) {
    const int width = grid.width();
    const int height = grid.height();
    const size_t count = size_t(width) * size_t(height);
    if (land.size() != count || lakes.size() != count)
        return;
    // The depressions are found on the grid as read, before this pass changes any sample.
    const std::vector<uint8_t> depression = depressions(grid, land, lakes, known);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const int16_t metres = grid.at(x, y);
            // Sea samples keep their depth but are held at or below kSeaCeiling.
            if (!land[i]) {
                if (metres > kSeaCeiling)
                    grid.set(x, y, kSeaCeiling);
            } else if (depression[i] && metres < 0) {
                grid.set(x, y, demoDepressionLand::sample(metres));
            } else if (metres < kCoastFloor &&
                       (!lakes[i] || metres > -kNoiseDepth || nearSea(land, width, height, x, y))) {
                // Land below sea level outside the depressions is noise of the
                // tiles or their blurred coast; a lake keeps its bed.
                grid.set(x, y, kCoastFloor);
            } else if (metres > demoDepressionLand::kHighestOtherLand) {
                grid.set(x, y, demoDepressionLand::kHighestOtherLand);
            }
        }
    }
    // The rim: the land beside the land below sea level.
    const auto belowSeaBeside = [&](int x, int y) {
        // Checks the 3 x 3 block around the sample; columns wrap, and the inner loop's condition
        // skips rows off the map.
        for (int dy = -1; dy <= 1; ++dy) {
            const int row = y + dy;
            for (int dx = -1; row >= 0 && row < height && dx <= 1; ++dx)
                if (demoDepressionLand::isBelowSea(grid.at((x + dx + width) % width, row)))
                    return true;
        }
        return false;
    };
    // This second pass judges the rim against the grid after the first pass has placed the
    // depressions; it also reads samples already remapped earlier in this same pass.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const int16_t metres = grid.at(x, y);
            // Only dry land (not lake) from 0 up to kHighest that lies beside a below-sea sample
            // is remapped.
            if (land[i] && !lakes[i] && metres >= 0 && metres <= demoDepressionLand::kHighest &&
                belowSeaBeside(x, y))
                grid.set(x, y, demoDepressionLand::sample(metres));
        }
    }
}
