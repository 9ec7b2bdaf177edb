/*
 * Doubled signed area of a ring by the shoelace sum; index modulo n closes the ring.
 */
#include "tools/demo/demoGeometry.h"

#include <cstddef>

double demoSignedArea2(const demoPath& ring) {
    double sum = 0;
    for (std::size_t i = 0, n = ring.size(); i < n; ++i) {
        const demoLonLat& a = ring[i];
        const demoLonLat& b = ring[(i + 1) % n];
        sum += a.lon * b.lat - b.lon * a.lat;
    }
    return sum;
}
