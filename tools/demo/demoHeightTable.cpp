/*
 * Builds two lookup tables from the piecewise-linear grey-to-metres curve, one entry per grey
 * level and one per 1/kFilteredScale step (255 × 256 + 1 = 65281 entries), each rounded to whole
 * metres.
 */
#include "tools/demo/demoHeightTable.h"

#include <cmath>
#include <iterator>

namespace {

struct Node {
    double fraction;
    double metres;
};

constexpr Node kNodes[] = {
    {0.00, -11000}, {0.07, -6500}, {0.14, -4000}, {0.21, -2000}, {0.28, -200}, {0.31, -50},
    {0.38, 0},      {0.45, 50},    {0.52, 200},   {0.59, 500},   {0.70, 1000}, {0.77, 2000},
    {0.83, 3500},   {0.90, 5000},  {0.95, 7000},  {1.00, 9000},
};

} // namespace

demoHeightTable::demoHeightTable() {
    for (int grey = 0; grey < 256; ++grey)
        m_metres[size_t(grey)] = int16_t(std::lround(metresForFraction(grey / 255.0)));
    const int top = 255 * kFilteredScale;
    m_filtered.resize(size_t(top) + 1);
    for (int grey = 0; grey <= top; ++grey)
        m_filtered[size_t(grey)] = int16_t(std::lround(metresForFraction(double(grey) / top)));
}

// Interpolates from the node before the first node at or above the fraction; grey 97 is 0.3804, t
// = 0.0004 / 0.07 ≈ 0.0056 between 0 and 50 m, about 0.28 m, which rounds to 0.
double demoHeightTable::metresForFraction(double fraction) {
    if (fraction <= kNodes[0].fraction)
        return kNodes[0].metres;
    for (size_t i = 1; i < std::size(kNodes); ++i) {
        const Node& hi = kNodes[i];
        if (fraction <= hi.fraction) {
            const Node& lo = kNodes[i - 1];
            const double t = (fraction - lo.fraction) / (hi.fraction - lo.fraction);
            return lo.metres + t * (hi.metres - lo.metres);
        }
    }
    return kNodes[std::size(kNodes) - 1].metres;
}
