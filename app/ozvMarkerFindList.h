#pragma once

#include <QString>

#include <cstdint>
#include <vector>

struct gdrMarker;

// The user markers that match the search panel's text, filled by the map
// page: references into the view's marker list, which owns them.
class ozvMarkerFindList {
public:
    // A label as the marker search compares it: lower case, with ä, ö, ü
    // and ß written as a, o, u and ss.
    static QString fold(const QString& text);
    // The ordering: the folded labels (engine text) by character code;
    // negative, 0 or positive.
    static int compareItems(const gdrMarker* a, const gdrMarker* b);

    void append(gdrMarker* marker) { m_markers.push_back(marker); }
    void clear() { m_markers.clear(); }
    // Stable, so markers of the same folded label keep the page's order.
    void sort();
    int32_t count() const { return int32_t(m_markers.size()); }
    bool isEmpty() const { return m_markers.empty(); }
    // None outside 0 .. count() - 1.
    gdrMarker* at(int32_t index) const;

private:
    std::vector<gdrMarker*> m_markers;
};
