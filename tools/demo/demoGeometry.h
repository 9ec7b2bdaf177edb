#pragma once

#include <vector>

// A position in degrees.
struct demoLonLat {
    double lon = 0;
    double lat = 0;
    bool operator==(const demoLonLat&) const = default;
};

// A ring (closed when its first and last points are equal) or a line.
using demoPath = std::vector<demoLonLat>;

// Twice the signed area in square degrees; positive for counter-clockwise
// rings (longitude to the right, latitude up). The closing edge is implied.
double demoSignedArea2(const demoPath& ring);
