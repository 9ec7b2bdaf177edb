#pragma once

#include "tools/demo/demoGeometry.h"

#include <vector>

// Cuts lines where they enter areas: the parts of a line outside every area
// (even-odd over all rings, so an island in a lake is outside again). A river
// stops at a lake's shore this way and goes on from where it leaves the lake.
class demoLineClipper {
public:
    explicit demoLineClipper(std::vector<demoPath> rings);

    // The parts of the line outside the areas, in its order; each part starts
    // and ends on a shore or at an end of the line.
    std::vector<demoPath> outside(const demoPath& line) const;
    // Whether a point lies inside the areas (even-odd).
    bool inside(const demoLonLat& point) const;

private:
    struct Box {
        double west, east, south, north;
        bool overlaps(const Box& other) const {
            return west <= other.east && other.west <= east && south <= other.north &&
                   other.south <= north;
        }
    };
    static Box boxOf(const demoPath& path);
    // Where the segment from a to b crosses the rings' edges, as fractions
    // of its length strictly between 0 and 1.
    std::vector<double> crossings(const demoLonLat& a, const demoLonLat& b) const;

    std::vector<demoPath> m_rings;
    std::vector<Box> m_boxes;
};
