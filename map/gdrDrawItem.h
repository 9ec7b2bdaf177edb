#pragma once

#include "core/gdrString.h"
#include "map/gdrGeometry.h"

#include <cstdint>
#include <memory>

// One entry of a layer's draw list: an object of a loaded tile with what the
// frame found out about it. The layer owns its items; an item owns its
// geometry.
class gdrDrawItem {
public:
    enum Flag : uint8_t {
        SymbolDrawn = 0x01,
        LabelRotated = 0x04,
        LabelPlaced = 0x08,
    };

    gdrDrawItem() = default;
    gdrDrawItem(const gdrDrawItem&) = delete;
    gdrDrawItem& operator=(const gdrDrawItem&) = delete;

    // Empties the item for another object, as a new item is; the geometry
    // stays with its storage, for the next frame's draw list to fill.
    void recycle();

    bool hasFlag(Flag flag) const { return (flags & flag) != 0; }
    void setFlag(Flag flag, bool on) {
        flags = on ? uint8_t(flags | flag) : uint8_t(flags & ~flag);
    }

    const uint8_t* object = nullptr; // the object's bytes in the loaded tile (or the record)
    int32_t objectSize = 0;          // how many of them were checked to hold the object
    uint8_t flags = 0;
    int32_t labelX = 0;
    int32_t labelY = 0;
    int32_t labelWidth = 0;
    int32_t labelHeight = 0;
    float labelAngle = 0;
    std::unique_ptr<gdrGeometry> geometry;
    gdrString labelLine1;
    gdrString labelLine2;
};

// Orders by the bounding-box area of the items' geometries (64-bit products;
// an item without geometry has area 0): -1 when a's area is larger, 1 when
// smaller, 0 when equal. Polygon layers sort their draw lists with it.
int32_t compareDrawItemsByArea(const gdrDrawItem* a, const gdrDrawItem* b);
