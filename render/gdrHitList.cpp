/*
 * Finds what lies under a screen rectangle. collect walks each drawn vector layer's draw items,
 * projects their geometry through the renderer, keeps those hit (one per label text per layer) and
 * leaves them for first and next to walk. peakElevationAt instead returns the elevation of the
 * first point of a layer in the peak group that falls inside the rectangle, parsed by elevationOf.
 * Points and segment end points count only when their depth is positive.
 */
#include "render/gdrHitList.h"

#include "core/gdrImage.h"
#include "map/gdrClipPolygon.h"
#include "map/gdrDatabase.h"
#include "map/gdrDrawItem.h"
#include "map/gdrField.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrLayerRenderer.h"
#include "map/gdrShapeObject.h"

#include <algorithm>

namespace {

bool pointOf(const gdrField& geometry, const gdrDrawItem& item, const gdrLayerRenderer& renderer,
             gdrScreenPoint& out) {
    uint32_t x = 0;
    uint32_t y = 0;
    if (!gdrShapeObject::point(geometry, item.object, item.objectSize, x, y))
        return false;
    out = renderer.toScreen(x, y);
    return true;
}

// A segment of a line from a point to the next one in front hits when the
// rectangle the two points span overlaps the hit rectangle.
bool lineHit(const gdrField& geometry, const gdrDrawItem& item, const gdrLayerRenderer& renderer,
             const gdrRect& rect) {
    gdrShapeParts parts;
    if (!gdrShapeObject::parts(geometry, item.object, item.objectSize, parts))
        return false;
    bool hit = false;
    parts.forEachPart([&](const gdrShapePart& part) {
        gdrScreenPoint previous;
        // The loop stops as soon as a segment hits, in this part or any earlier one.
        for (int32_t i = 0; i < part.vertexCount() && !hit; ++i) {
            uint32_t x = 0;
            uint32_t y = 0;
            part.vertex(i, x, y);
            const gdrScreenPoint point = renderer.toScreen(x, y);
            // A segment counts only when its end point is in front; each part's first point starts
            // no segment.
            if (i > 0 && point.depth > 0)
                hit = rect.intersects(previous.x, previous.y, point.x, point.y);
            previous = point;
        }
        return !hit;
    });
    return hit;
}

bool isHit(const gdrLayer& layer, const gdrField& geometry, const gdrDrawItem& item,
           const gdrLayerRenderer& renderer, const gdrRect& rect, const gdrClipPolygon& area) {
    switch (layer.dataType()) {
    case gdrLayer::kPoints: {
        gdrScreenPoint point;
        return pointOf(geometry, item, renderer, point) && point.depth > 0 &&
               rect.contains(point.x, point.y);
    }
    case gdrLayer::kPolylines:
        return lineHit(geometry, item, renderer, rect);
    case gdrLayer::kPolygons: {
        // Polygons are tested by the clipped geometry held on the draw item rather than
        // reprojected here; an item without a gdrClipPolygon never hits.
        const auto* polygon = dynamic_cast<const gdrClipPolygon*>(item.geometry.get());
        gdrClipPolygon common;
        // Only Overlap::Some counts as a hit.
        return polygon && polygon->intersect(area, common) == gdrClipPolygon::Overlap::Some;
    }
    default:
        return false;
    }
}

int32_t clampedToInt32(int64_t value) {
    // Saturates an int64 width or height, e.g. x1 = INT32_MIN and x2 = INT32_MAX give 2^32,
    // clamped to INT32_MAX.
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

void gdrHitList::clear() {
    m_entries.clear();
    m_walk = 0;
}

bool gdrHitList::first(gdrHitEntry& entry) {
    // Restarts the walk at the front, which holds the entry added last.
    m_walk = 0;
    return next(entry);
}

bool gdrHitList::next(gdrHitEntry& entry) {
    if (m_walk >= m_entries.size())
        return false;
    entry = m_entries[m_walk++];
    return true;
}

int32_t gdrHitList::collect(gdrDatabase& database, const gdrLayerRenderer& renderer, int32_t x1,
                            int32_t y1, int32_t x2, int32_t y2) {
    clear();
    // The rectangle's containment includes x1 + width and y1 + height.
    gdrRect rect;
    // Both ends are inclusive: x1 = 10 and x2 = 12 give width 3; the sum is formed in int64 so
    // wide spans cannot overflow before the clamp.
    rect.setRect(x1, y1, clampedToInt32(int64_t(x2) - x1 + 1),
                 clampedToInt32(int64_t(y2) - y1 + 1));
    gdrClipPolygon area;
    // The far edges are summed in double so that left + width cannot overflow int32.
    area.setRect(rect.left(), rect.top(), double(rect.left()) + rect.width(),
                 double(rect.top()) + rect.height());
    for (gdrLayer* layer = database.firstDrawLayer(); layer; layer = database.nextDrawLayer()) {
        const gdrField* label = layer->labelField();
        const gdrField* geometry = layer->findField("GEOM");
        if (!layer->isVector() || !label || !geometry)
            continue;
        // Placed labels are reset per layer, so a text taken in one layer is still accepted in
        // another.
        layer->clearPlacedLabels();
        for (gdrDrawItem* item = layer->firstDrawItem(); item; item = layer->nextDrawItem()) {
            const char* text = gdrShapeObject::text(*layer, label, item->object);
            // Each layer keeps only the first hit item for each label text; the text is marked
            // only after a hit, so misses do not block later items with the same text.
            if (layer->isLabelPlaced(text) ||
                !isHit(*layer, *geometry, *item, renderer, rect, area))
                continue;
            // push_front leaves the entries in the reverse of the walk order.
            m_entries.push_front({layer, item->object});
            layer->addPlacedLabel(text);
        }
    }
    return count();
}

int32_t gdrHitList::peakElevationAt(gdrDatabase& database, const gdrLayerRenderer& renderer,
                                    int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    for (gdrLayer* layer = database.firstDrawLayer(); layer; layer = database.nextDrawLayer()) {
        const gdrField* elevation = layer->findField("ELEVATION");
        const gdrField* geometry = layer->findField("GEOM");
        // Only layers in the group named peak with both ELEVATION and GEOM fields are searched;
        // the hit list is left as it is.
        if (!layer->group() || !layer->group()->name().equals("peak") || !elevation || !geometry)
            continue;
        for (gdrDrawItem* item = layer->firstDrawItem(); item; item = layer->nextDrawItem()) {
            gdrScreenPoint point;
            if (!pointOf(*geometry, *item, renderer, point) || point.depth <= 0)
                continue;
            // Bounds are inclusive, and the first matching point in walk order decides the result
            // even when its text does not parse.
            if (point.x >= x1 && point.x <= x2 && point.y >= y1 && point.y <= y2)
                return elevationOf(gdrShapeObject::text(*layer, elevation, item->object));
        }
    }
    return kNoElevation;
}

int32_t gdrHitList::elevationOf(const char* text) {
    if (!text)
        return kNoElevation;
    bool negative = false;
    bool digits = false;
    int64_t value = 0;
    // Parsing stops at the end, a comma or a full stop, so a fraction is dropped: " -12.7" gives
    // -12, and "1,234" gives 1.
    for (const char* p = text; *p && *p != ',' && *p != '.'; ++p) {
        if (*p == ' ')
            continue;
        // A minus sign anywhere before the stop makes the whole value negative.
        if (*p == '-') {
            negative = true;
        } else if (*p >= '0' && *p <= '9') {
            digits = true;
            value = value * 10 + (*p - '0');
            // Allows one past INT32_MAX so that -2147483648 can still be formed; longer digit runs
            // stop here before int64 could overflow.
            if (value > int64_t(INT32_MAX) + 1)
                return kNoElevation;
        } else {
            return kNoElevation;
        }
    }
    value = negative ? -value : value;
    // No digits, as in an empty text or a lone "-", gives kNoElevation; so does 2147483648 without
    // a sign.
    if (!digits || value > INT32_MAX || value < INT32_MIN)
        return kNoElevation;
    return int32_t(value);
}
