#include "tools/demo/demoSeamBlender.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A step more than this many grey levels beyond the slope is an edge of the
// land (a cliff), not of the coding, and keeps its height.
constexpr double kLargestMismatch = 12.0;

// One seam, seen as lines across it: at(i, k) is the sample k places from
// the seam on line i (k < 0 before it, k >= 0 after it).
template <typename At>
void blendSeam(int lines, At&& at, const demoSeamBlender::Edges& edges, int scale, int floor) {
    // The mismatch of each line, NaN where it crosses the coast or is a real
    // edge.
    const double largest = kLargestMismatch * scale;
    const auto sea = [floor](int value) { return value < floor; };
    std::vector<double> mismatch(size_t(lines), std::nan(""));
    for (int i = 0; i < lines; ++i) {
        const bool side = sea(at(i, -1));
        if (sea(at(i, -3)) != side || sea(at(i, 0)) != side || sea(at(i, 2)) != side)
            continue;
        const double step = double(at(i, 0)) - at(i, -1);
        const double slope = ((double(at(i, -1)) - at(i, -3)) + (double(at(i, 2)) - at(i, 0))) / 4;
        if (const double m = step - slope; std::abs(m) <= largest)
            mismatch[size_t(i)] = m;
    }
    // The median along the edge: the coding's offset, without the lines'
    // noise.
    const int along = edges.along;
    const int ramp = edges.ramp;
    std::vector<double> window;
    for (int i = 0; i < lines; ++i) {
        window.clear();
        for (int j = std::max(0, i - along); j <= std::min(lines - 1, i + along); ++j)
            if (!std::isnan(mismatch[size_t(j)]))
                window.push_back(mismatch[size_t(j)]);
        if (window.empty())
            continue;
        const auto middle = window.begin() + window.size() / 2;
        std::nth_element(window.begin(), middle, window.end());
        const double half = *middle / 2;
        for (int k = 0; k < ramp; ++k) {
            const double share = half * (ramp - k) / ramp;
            // Each sample stays on its side of the coast.
            for (auto [value, change] : {std::pair{&at(i, -1 - k), share}, {&at(i, k), -share}}) {
                const auto [low, high] = sea(*value) ? std::pair{0L, long(floor) - 1}
                                                     : std::pair{long(floor), 255L * scale};
                *value = uint16_t(std::clamp(std::lround(*value + change), low, high));
            }
        }
    }
}

} // namespace

void demoSeamBlender::apply(std::vector<uint16_t>& values, int width, int height, int tileSize,
                            const Edges& edges, int scale, uint8_t floorGrey) {
    const int floor = floorGrey * scale;
    const int spacing = edges.spacing ? edges.spacing : tileSize;
    if (spacing < 2 * edges.ramp || spacing < 3 || tileSize <= 0 || width % tileSize ||
        height % tileSize || values.size() != size_t(width) * size_t(height))
        return;
    // Edges between columns (the date line included), then between rows.
    for (int x0 = 0; x0 < width; x0 += tileSize) {
        for (int offset = 0; offset < tileSize; offset += spacing) {
            const int x = x0 + offset;
            blendSeam(
                height,
                [&](int y, int k) -> uint16_t& {
                    return values[size_t(y) * size_t(width) + size_t((x + k + width) % width)];
                },
                edges, scale, floor);
        }
    }
    for (int y0 = 0; y0 < height; y0 += tileSize) {
        for (int offset = y0 ? 0 : spacing; offset < tileSize; offset += spacing) {
            const int y = y0 + offset;
            blendSeam(
                width,
                [&](int x, int k) -> uint16_t& {
                    return values[size_t(std::clamp(y + k, 0, height - 1)) * size_t(width) +
                                  size_t(x)];
                },
                edges, scale, floor);
        }
    }
}
