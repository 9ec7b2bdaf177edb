#pragma once

#include <array>
#include <cstdint>

// Turns the grey values of the relief tiles into metres: piecewise linear
// through fixed nodes (grey fraction g/255 : metres), rounded to whole metres.
// Grey 97 is sea level.
class demoHeightTable {
public:
    static constexpr uint8_t kSeaLevelGrey = 97;

    demoHeightTable();

    int16_t metres(uint8_t grey) const { return m_metres[grey]; }
    // The exact interpolation for a grey fraction in [0, 1] (clamped outside).
    static double metresForFraction(double fraction);

private:
    std::array<int16_t, 256> m_metres{};
};
