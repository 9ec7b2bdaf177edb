#pragma once

#include "tools/demo/demoGeometry.h"

#include <vector>

// Makes rings and lines in degrees safe for a map that treats longitude as a
// plain coordinate: an edge from 179 to -179 degrees is two degrees long on
// the globe but would be drawn across the whole map. Results lie within
// [-180, 180] and never jump across the antimeridian.
class demoRingSplitter {
public:
    // Rings of at most this area (square degrees) count as degenerate.
    static constexpr double kMinArea = 1e-10;

    // Splits a ring at the antimeridian and closes each piece along +-180
    // degrees; a ring that goes around a pole is first closed through that
    // pole (the nearer one to its mean latitude). Degenerate rings and pieces
    // are dropped. Every ring returned is closed (first point = last point).
    static std::vector<demoPath> splitRing(const demoPath& ring);
    // The pieces of splitRing in the shapefile's orientation: an exterior
    // clockwise, a hole counter-clockwise.
    static std::vector<demoPath> shapeRings(const demoPath& ring, bool exterior);

    // Splits a line where it crosses the antimeridian (each part ends on the
    // meridian at the interpolated latitude), drops segments that run along
    // +-180 degrees or along the pole edges of the map (cut artefacts of the
    // source, not real coasts or borders) and parts shorter than two points.
    static std::vector<demoPath> splitLine(const demoPath& line);

    // The parts of a closed ring on one side of the vertical line x = c
    // (points on the line count as inside), closed along the line.
    static std::vector<demoPath> clipToSide(const demoPath& ring, double c, bool keepWest);
};
