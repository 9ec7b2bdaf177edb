#pragma once

// Plain reference queries on clipper polygons, for tests and fuzz targets.
#include "map/gdrPolygonClipper.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Whether (x, y) lies inside the polygon by the even-odd rule.
inline bool insideEvenOdd(const gdrPolygon& p, double x, double y) {
    bool inside = false;
    for (int32_t i = 0; i < p.contourCount; ++i) {
        const gdrContour& c = p.contours[i];
        for (int32_t j = 0, k = c.vertexCount - 1; j < c.vertexCount; k = j++) {
            const gdrVertex& a = c.vertices[j];
            const gdrVertex& b = c.vertices[k];
            if ((a.y > y) != (b.y > y) && x < a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y))
                inside = !inside;
        }
    }
    return inside;
}

// Distance from (x, y) to the nearest edge of the polygon.
inline double edgeDistance(const gdrPolygon& p, double x, double y) {
    double best = std::numeric_limits<double>::infinity();
    for (int32_t i = 0; i < p.contourCount; ++i) {
        const gdrContour& c = p.contours[i];
        for (int32_t j = 0, k = c.vertexCount - 1; j < c.vertexCount; k = j++) {
            const gdrVertex& a = c.vertices[k];
            const gdrVertex& b = c.vertices[j];
            const double ex = b.x - a.x, ey = b.y - a.y;
            const double len2 = ex * ex + ey * ey;
            const double t =
                len2 > 0 ? std::clamp(((x - a.x) * ex + (y - a.y) * ey) / len2, 0.0, 1.0) : 0;
            best = std::min(best, std::hypot(x - a.x - t * ex, y - a.y - t * ey));
        }
    }
    return best;
}
