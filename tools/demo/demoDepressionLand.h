#pragma once

#include <algorithm>
#include <cstdint>

// The land of a depression has relief samples of its own. Elsewhere a sample
// is its height in metres, so a negative sample is sea floor, which the
// colour schemes paint as sea; the dry land below sea level takes samples
// above every other height of the relief instead, which the height-colour
// cards map to the colour of the land at sea level and back to the true
// height. The land around it up to kHighest takes them as well (in the
// colours of the land of its height): a bilinear frame blends the samples
// of a cell, and with neighbours of one kind the depression's rim blends as
// smoothly as any other slope. The samples lie within the range the height
// laboratory floods (samples -999 to 8849 whose heights are at most its sea
// level), so a raised sea covers them as it covers the land around them.
class demoDepressionLand {
public:
    // The height range in metres; land deeper than kDeepest (no depression
    // on earth is) takes kDeepest.
    static constexpr int kDeepest = -999;
    static constexpr int kHighest = 1000;
    // The samples of kDeepest and kHighest.
    static constexpr int kLastSample = 8849;
    static constexpr int kFirstSample = kLastSample - (kHighest - kDeepest);
    // The highest height of the other samples.
    static constexpr int kHighestOtherLand = kFirstSample - 1;

    // The sample of the depression's land at that height.
    static int16_t sample(int metres) {
        return int16_t(kLastSample - kHighest + std::clamp(metres, kDeepest, kHighest));
    }
    static bool holds(int sample) { return sample >= kFirstSample && sample <= kLastSample; }
    // Whether a sample is dry land below sea level.
    static bool isBelowSea(int sample) { return holds(sample) && metres(sample) < 0; }
    // The height of any sample.
    static int metres(int sample) {
        return holds(sample) ? sample - kLastSample + kHighest : sample;
    }
};
