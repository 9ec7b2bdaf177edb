/*
 * Empties draw items for reuse and orders them by the bounding-box area of their geometry, with
 * larger areas first.
 */
#include "map/gdrDrawItem.h"

namespace {
// A null item, or one without geometry, counts as area 0.
int64_t areaOf(const gdrDrawItem* item) {
    return item && item->geometry ? item->geometry->boundsArea() : 0;
}
} // namespace

void gdrDrawItem::recycle() {
    object = nullptr;
    objectSize = 0;
    flags = 0;
    labelX = 0;
    labelY = 0;
    labelWidth = 0;
    labelHeight = 0;
    labelAngle = 0;
    labelLine1.release();
    labelLine2.release();
}

int32_t compareDrawItemsByArea(const gdrDrawItem* a, const gdrDrawItem* b) {
    const int64_t areaA = areaOf(a);
    const int64_t areaB = areaOf(b);
    return areaA > areaB ? -1 : (areaA < areaB ? 1 : 0);
}
