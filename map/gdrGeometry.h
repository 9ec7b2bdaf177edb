#pragma once

#include "core/gdrImage.h"

#include <cstdint>

// A drawable geometry with an integer bounding rectangle. The base holds only
// the bounds; the clip polygon derives from it and adds its contours.
class gdrGeometry {
public:
    gdrGeometry() = default;
    gdrGeometry(const gdrGeometry&) = delete;
    gdrGeometry& operator=(const gdrGeometry&) = delete;
    virtual ~gdrGeometry() = default;

    virtual bool isEmpty() const { return true; }
    virtual bool clear() { return true; }
    virtual void updateBounds() {}

    const gdrRect& bounds() const { return m_bounds; }
    void setBounds(const gdrRect& bounds) { m_bounds = bounds; }

    // Width x height of the bounds, in 64 bits: screen-sized boxes of a
    // projected globe overflow 32-bit products.
    int64_t boundsArea() const { return int64_t(m_bounds.width()) * int64_t(m_bounds.height()); }

    // Larger first: -1 when this area is larger, 1 when smaller, 0 when equal.
    int32_t compareGeometryArea(const gdrGeometry& other) const {
        const int64_t a = boundsArea();
        const int64_t b = other.boundsArea();
        return a > b ? -1 : (a < b ? 1 : 0);
    }

protected:
    // A shape may be built on the stack and handed to its owner.
    gdrGeometry(gdrGeometry&&) = default;

    gdrRect m_bounds;
};
