#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

// Turns the grey values of the relief tiles into metres: piecewise linear
// through fixed nodes (grey fraction g/255 : metres), rounded to whole metres.
// Grey 97 is sea level.
class demoHeightTable {
public:
    static constexpr uint8_t kSeaLevelGrey = 97;

    demoHeightTable();

    int16_t metres(uint8_t grey) const { return m_metres[grey]; }
    // Metres for a grey between the levels, given in 1/kFilteredScale grey
    // levels (the deblocking filter's output); beyond 255 the top.
    static constexpr int kFilteredScale = 256;
    int16_t metresOfFiltered(uint16_t grey) const {
        return m_filtered[std::min<size_t>(grey, m_filtered.size() - 1)];
    }
    // The exact interpolation for a grey fraction in [0, 1] (clamped outside).
    static double metresForFraction(double fraction);

private:
    std::array<int16_t, 256> m_metres{};
    std::vector<int16_t> m_filtered;
};
