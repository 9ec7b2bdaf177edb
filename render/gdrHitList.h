#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

class gdrDatabase;
class gdrLayer;
class gdrLayerRenderer;

// One map object found under a screen rectangle: its layer and the object's
// bytes in the loaded tile.
struct gdrHitEntry {
    gdrLayer* layer = nullptr;
    const uint8_t* record = nullptr;
};

// The objects of the drawn vector layers under a screen rectangle, the most
// recently found first, and the elevation of a peak under a rectangle.
// Rectangles are given by their inclusive corners (x1, y1), (x2, y2).
class gdrHitList {
public:
    static constexpr int32_t kNoElevation = 2147483647;

    // Fills the list from the draw lists of the drawn layers that are vector
    // layers with a label field; each label text is reported at most once
    // per layer (the groups' placed-label sets are used for that and stay
    // changed). The number of entries.
    int32_t collect(gdrDatabase& database, const gdrLayerRenderer& renderer, int32_t x1, int32_t y1,
                    int32_t x2, int32_t y2);
    void clear();
    int32_t count() const { return int32_t(m_entries.size()); }
    // The walk over the entries; false when the list is empty or at its end.
    bool first(gdrHitEntry& entry);
    bool next(gdrHitEntry& entry);

    // The "ELEVATION" of the first point of a drawn layer of the group
    // "peak" that lies in front and inside the rectangle; kNoElevation when
    // there is none or its text is no whole number.
    static int32_t peakElevationAt(gdrDatabase& database, const gdrLayerRenderer& renderer,
                                   int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // A decimal text (stopping at ',' or '.') as int32; kNoElevation for
    // none, no digit, other bytes or a value beyond int32.
    static int32_t elevationOf(const char* text);

private:
    std::deque<gdrHitEntry> m_entries;
    size_t m_walk = 0;
};
