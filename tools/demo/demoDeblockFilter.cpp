/*
 * Smooths a grey mosaic of 16-bit samples with a bilateral filter that keeps land and sea apart.
 * apply() builds weight tables by distance and by grey difference and pads the mosaic so every
 * window stays in bounds. It then averages each sample's window under both weights; samples on the
 * other side of floorGrey from the centre weigh nothing. Bands of rows run on separate threads,
 * each writing only its own rows.
 */
#include "tools/demo/demoDeblockFilter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <thread>

namespace {

constexpr int kSide = 2 * demoDeblockFilter::kRadius + 1;

// The mosaic with kRadius extra samples on every side: columns taken from
// the other side of the date line, rows repeating the polar ones. The window
// loop then needs no bounds.
std::vector<uint16_t> padded(const std::vector<uint16_t>& grey, int width, int height) {
    const int r = demoDeblockFilter::kRadius;
    const size_t stride = size_t(width) + 2 * r;
    std::vector<uint16_t> out(stride * (size_t(height) + 2 * r));
    for (int y = -r; y < height + r; ++y) {
        const uint16_t* in = grey.data() + size_t(std::clamp(y, 0, height - 1)) * size_t(width);
        uint16_t* row = out.data() + size_t(y + r) * stride;
        for (int x = -r; x < width + r; ++x)
            row[x + r] = in[((x % width) + width) % width];
    }
    return out;
}

} // namespace

std::vector<uint16_t> demoDeblockFilter::apply(const std::vector<uint16_t>& grey, int width,
                                               int height, uint8_t floorGrey) {
    std::vector<uint16_t> out(grey.size());
    // Wrong sizes give an all-zero result of the input's length.
    if (width <= 0 || height <= 0 || grey.size() != size_t(width) * size_t(height))
        return out;
    std::array<float, kSide * kSide> spatial{};
    for (int dy = -kRadius; dy <= kRadius; ++dy)
        for (int dx = -kRadius; dx <= kRadius; ++dx)
            spatial[size_t((dy + kRadius) * kSide + dx + kRadius)] =
                float(std::exp(-(dx * dx + dy * dy) / (2 * kSpatialSigma * kSpatialSigma)));
    // The range weight by the grey difference in steps of 1/kRangeSteps level.
    std::vector<float> range(256 * kRangeSteps);
    for (size_t d = 0; d < range.size(); ++d) {
        const double levels = double(d) / kRangeSteps;
        range[d] = float(std::exp(-(levels * levels) / (2 * kRangeSigma * kRangeSigma)));
    }
    // Samples are grey levels times 256, so a difference shifted right by kShift counts in steps
    // of 1/kRangeSteps level; the assert needs kRangeSteps to be a power of two. Were kRangeSteps
    // 4, kShift would be 6 and one level (256) would map to index 4. A difference of 65535 always
    // stays below range.size().
    constexpr int kShift = 8 - std::countr_zero(unsigned(kRangeSteps));
    static_assert(kScale == 256 && (1 << (8 - kShift)) == kRangeSteps);
    const int floor = floorGrey * kScale;

    const std::vector<uint16_t> source = padded(grey, width, height);
    const size_t stride = size_t(width) + 2 * kRadius;
    auto filterRows = [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            for (int x = 0; x < width; ++x) {
                // Padding shifts every index by kRadius, so padded (y, x) is the window's top-left
                // corner and the centre lies kRadius rows and columns in.
                const uint16_t* window = source.data() + size_t(y) * stride + size_t(x);
                const int centre = window[size_t(kRadius) * stride + kRadius];
                const bool sea = centre < floor;
                float sum = 0;
                float weights = 0;
                const float* spatialRow = spatial.data();
                for (int row = 0; row < kSide; ++row, window += stride, spatialRow += kSide) {
                    for (int column = 0; column < kSide; ++column) {
                        // Neighbours across the coast take no part.
                        const int value = window[column];
                        const float weight =
                            (value < floor) != sea
                                ? 0.0f
                                : spatialRow[column] *
                                      range[size_t(std::abs(value - centre) >> kShift)];
                        sum += weight * float(value);
                        weights += weight;
                    }
                }
                // The centre always weighs 1 (distance 0, difference 0, same side), so weights is
                // never zero.
                out[size_t(y) * size_t(width) + size_t(x)] = uint16_t(std::lround(sum / weights));
            }
        }
    };
    // Bands of rows, one per worker.
    const int workers = std::clamp(int(std::thread::hardware_concurrency()), 1, height);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back(filterRows, int(int64_t(height) * w / workers),
                             int(int64_t(height) * (w + 1) / workers));
    for (std::thread& thread : threads)
        thread.join();
    return out;
}
