#pragma once

#include "core/gdrPtrVector.h"
#include "core/gdrString.h"

#include <QColor>
#include <QRect>

#include <cstdint>

class QPainter;
class gdrDatabase;
class gdrRenderer;

// A user marker: a named point on the globe with the name of a database
// icon. The two flag bytes are kept as read and written as 0 for new
// markers; nothing else uses them.
struct gdrMarker {
    uint8_t flag0 = 0;
    uint8_t flag1 = 0;
    double latitude = 0;  // radians, -pi/2 .. pi/2
    double longitude = 0; // internal longitude, radians, 0 .. 2 pi
    gdrString label;      // empty labels are not drawn
    gdrString iconName;
};

// Unsigned byte order of the labels: -1, 0 or 1. The order of saved files.
int32_t compareMarkersByLabel(const gdrMarker* a, const gdrMarker* b);

// Colours of a marker label; the flag is carried, never read.
struct gdrMarkerLabelStyle {
    QColor text;
    QColor background;
    int32_t flag = 0;
};

// Where a marker's label box goes: w = min(5 x iw, textW) gives a box of
// w + 1 by textH + 1 pixels centred on the anchor (x, y) and hanging below
// it, or standing on the icon's top row when it would leave the view at
// the bottom.
QRect gdrMarkerLabelBox(int32_t x, int32_t y, int32_t iw, int32_t ih, int32_t textW, int32_t textH,
                        int32_t viewHeight);

// The renderer's markers: an owning list in insertion order (until a save
// sorts it), the highlighted marker (borrowed from the list, shown for one
// full frame), whether the ordinary markers are shown and the two label
// styles. It draws them and keeps them in the marker file.
class gdrMarkerList {
public:
    // Results of the marker file operations.
    static constexpr int32_t kCannotCreate = 2;
    static constexpr int32_t kCannotOpen = 3;

    gdrMarkerList() = default;
    gdrMarkerList(const gdrMarkerList&) = delete;
    gdrMarkerList& operator=(const gdrMarkerList&) = delete;

    // Appends a new marker (flags 0); none when the list cannot grow.
    gdrMarker* add(double latitude, double internalLongitude, const gdrString& label,
                   const gdrString& iconName);
    // Takes the marker out of the list and deletes it; the highlight goes
    // with it. A marker not in the list only loses the highlight.
    void remove(gdrMarker* marker);
    void deleteAll();
    bool contains(const gdrMarker* marker) const;
    int32_t count() const { return m_markers.count(); }
    // Index 0 .. count() - 1, else none.
    gdrMarker* at(int32_t index) const;
    void sortByLabel() { m_markers.sort(compareMarkersByLabel); }

    gdrMarker* highlighted() const { return m_highlighted; }
    void setHighlighted(gdrMarker* marker) { m_highlighted = marker; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    void setLabelStyle(const gdrMarkerLabelStyle& style) { m_labelStyle = style; }
    void setHighlightStyle(const gdrMarkerLabelStyle& style) { m_highlightStyle = style; }

    // --- the marker file: one keyed section "MARKER" (key = count) ---
    // Sorts the list by label, then writes it: the count, or kCannotCreate
    // when the file cannot be written.
    int32_t save(const char* path);
    // Replaces the list by the file's markers: their number, or
    // kCannotOpen (list empty) when the file cannot be read. A section that
    // promises more markers than it holds gives those it holds.
    int32_t load(const char* path);
    // Whether the last load read a marker file with all the markers it
    // announced; false also when there was no file to read.
    bool loadedWhole() const { return m_loadedWhole; }

    // --- drawing (the painter's state is kept) ---
    // Every marker but the highlighted one, while visible.
    void drawOrdinary(QPainter& painter, const gdrRenderer& renderer,
                      const gdrDatabase& database) const;
    // The highlighted marker, visible or not; then the highlight is cleared.
    // False without one.
    bool drawHighlighted(QPainter& painter, const gdrRenderer& renderer,
                         const gdrDatabase& database);

private:
    static void drawMarker(QPainter& painter, const gdrMarker& marker, const gdrRenderer& renderer,
                           const gdrDatabase& database);
    static void prepare(QPainter& painter, const gdrMarkerLabelStyle& style);

    gdrOwningPtrVector<gdrMarker> m_markers;
    gdrMarker* m_highlighted = nullptr;
    bool m_visible = true;
    bool m_loadedWhole = false;
    gdrMarkerLabelStyle m_labelStyle;
    gdrMarkerLabelStyle m_highlightStyle;
};
