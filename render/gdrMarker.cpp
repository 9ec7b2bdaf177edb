/*
 * Keeps the user's markers in an owning list, reads and writes them as one keyed section of a map
 * file, and paints each marker's icon and boxed label at its projected screen position.
 * drawOrdinary skips the highlighted marker, and drawHighlighted paints it and then clears the
 * highlight; calling it after drawOrdinary therefore puts that marker over the others for that
 * frame. save sorts the list by label first, so the file holds the markers in label order.
 */
#include "render/gdrMarker.h"

#include "core/gdrCodec.h"
#include "core/gdrMapFile.h"
#include "map/gdrDatabase.h"
#include "map/gdrIcon.h"
#include "render/gdrRenderer.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr char kSectionName[] = "MARKER";
constexpr int32_t kFileVersion = 1;
// The label width without an icon, and the label's limit in icon widths.
constexpr int32_t kNoIconWidth = 16;
constexpr int32_t kIconWidthsPerLabel = 5;
constexpr int kPointSize = 10;
constexpr int kLabelFlags = Qt::AlignLeft | Qt::TextSingleLine;

// Into low .. high; what is not a number gives fallback.
double boundedAngle(double value, double low, double high, double fallback) {
    // NaN and infinities give the fallback, while finite values outside the range are clamped, so
    // a latitude of 2.0 becomes pi/2.
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

// The six items of one marker; true when any of them was there. Reads are
// not checked one by one: a short record leaves its fields at their defaults.
bool readMarker(gdrMapFile& file, gdrMarker& marker) {
    bool any = file.readBlob(&marker.flag0, 1) >= 0;
    // The read comes before the || so that it still runs once any is already true; with the
    // operands swapped, every read after the first success would be skipped.
    any = file.readBlob(&marker.flag1, 1) >= 0 || any;
    double latitude = 0;
    double longitude = 0;
    any = file.readDouble(&latitude) >= 0 || any;
    any = file.readDouble(&longitude) >= 0 || any;
    any = file.readString(marker.label) >= 0 || any;
    any = file.readString(marker.iconName) >= 0 || any;
    // A damaged file must not put the camera at NaN or off the sphere.
    marker.latitude = boundedAngle(latitude, -std::numbers::pi / 2, std::numbers::pi / 2, 0);
    // The internal longitude range starts at 0, so a stored -0.1 becomes 0 rather than wrapping
    // round.
    marker.longitude = boundedAngle(longitude, 0, 2 * std::numbers::pi, 0);
    return any;
}

void writeMarker(gdrMapFile& file, const gdrMarker& marker) {
    // Fields go out in the order readMarker takes them back: the two flag bytes, latitude,
    // longitude, label and icon name.
    file.writeBlob(&marker.flag0, 1);
    file.writeBlob(&marker.flag1, 1);
    file.writeDouble(marker.latitude);
    file.writeDouble(marker.longitude);
    file.writeString(marker.label.text());
    file.writeString(marker.iconName.text());
}

} // namespace

int32_t compareMarkersByLabel(const gdrMarker* a, const gdrMarker* b) {
    return a->label.compare(b->label.text());
}

QRect gdrMarkerLabelBox(int32_t x, int32_t y, int32_t iw, int32_t ih, int32_t textW, int32_t textH,
                        int32_t viewHeight) {
    // With an icon 16 wide and textW 120, w is 80; without an icon, iw is kNoIconWidth, so a label
    // is cut to 80 pixels as well.
    const int32_t w = std::min(kIconWidthsPerLabel * iw, textW);
    // The box is centred on x: a w of 80 puts its left edge 40 pixels to the left of it.
    const int32_t left = x - (w + 1) / 2;
    // The sum is taken in 64 bits so that a y near INT32_MAX cannot wrap; with y 590, textH 14 and
    // viewHeight 600 the box would pass the bottom, so its top becomes 590 - ih - 15.
    const int32_t top = int64_t(y) + textH + 1 > viewHeight ? y - ih - textH - 1 : y;
    return QRect(left, top, w + 1, textH + 1);
}

// ---------------------------------------------------------------- the list

gdrMarker* gdrMarkerList::add(double latitude, double internalLongitude, const gdrString& label,
                              const gdrString& iconName) {
    auto* marker = new gdrMarker();
    marker->latitude = latitude;
    marker->longitude = internalLongitude;
    marker->label = label;
    marker->iconName = iconName;
    return m_markers.adopt(marker) ? marker : nullptr;
}

void gdrMarkerList::remove(gdrMarker* marker) {
    // The highlight is dropped before destroy, so m_highlighted never points at a deleted marker.
    if (marker && marker == m_highlighted)
        m_highlighted = nullptr;
    m_markers.destroy(marker);
}

void gdrMarkerList::deleteAll() {
    m_highlighted = nullptr;
    m_markers.deleteAll();
}

bool gdrMarkerList::contains(const gdrMarker* marker) const {
    return marker && m_markers.find(marker) != nullptr;
}

gdrMarker* gdrMarkerList::at(int32_t index) const {
    return index >= 0 && index < m_markers.count() ? m_markers.at(index) : nullptr;
}

// ---------------------------------------------------------------- the file

int32_t gdrMarkerList::save(const char* path) {
    // Sorting first puts the file in label order, but it also reorders the caller's list, so
    // indices from at() change.
    sortByLabel();
    gdrMapFile file;
    if (!file.create(path, kFileVersion, false))
        return kCannotCreate;
    const int32_t n = m_markers.count();
    // The section's key is the marker count, which load gets back from findKeyedSection to know
    // how many markers to read.
    file.createKeyedSection(kSectionName, n, 1);
    for (const gdrMarker* marker : m_markers)
        writeMarker(file, *marker);
    file.closeSection();
    // The file is only replaced when all of it was written.
    return file.close() ? n : kCannotCreate;
}

int32_t gdrMarkerList::load(const char* path) {
    // The old markers and the highlight go first, so even a failed open leaves an empty list.
    deleteAll();
    m_loadedWhole = false;
    gdrMapFile file;
    if (!file.open(path))
        return kCannotOpen;
    // A negative result means there is no section: the loop then reads nothing and the section is
    // not closed.
    const int32_t n = file.findKeyedSection(kSectionName);
    // Every marker read consumed items of the file, so a count larger than
    // the file can hold ends where the items do.
    for (int32_t i = 0; i < n; ++i) {
        auto* marker = new gdrMarker();
        if (!readMarker(file, *marker)) {
            delete marker;
            break;
        }
        if (!m_markers.adopt(marker)) // deletes it
            break;
    }
    if (n >= 0)
        file.closeSection();
    // True only for a section whose every announced marker was read: a key of 10 with 7 readable
    // markers gives 7 and false.
    m_loadedWhole = n >= 0 && m_markers.count() == n;
    return m_markers.count();
}

// ---------------------------------------------------------------- drawing

void gdrMarkerList::prepare(QPainter& painter, const gdrMarkerLabelStyle& style) {
    painter.setFont(QFont(QStringLiteral("Arial"), kPointSize));
    painter.setPen(style.text);
    painter.setBackground(style.background);
}

void gdrMarkerList::drawMarker(QPainter& painter, const gdrMarker& marker,
                               const gdrRenderer& renderer, const gdrDatabase& database) {
    uint32_t worldX = 0;
    uint32_t worldY = 0;
    // The geographic position goes to world coordinates and then to the screen; a marker off
    // screen draws nothing, not even its icon.
    gdrRenderer::geoToWorld(marker.longitude, marker.latitude, worldX, worldY);
    const gdrScreenPoint anchor = renderer.toScreen(worldX, worldY);
    if (!renderer.isOnScreen(anchor))
        return;
    const int32_t x = anchor.x;
    const int32_t y = anchor.y;
    int32_t iw = kNoIconWidth;
    int32_t ih = 0;
    if (const gdrIcon* icon = database.findIcon(marker.iconName.text())) {
        // Icon sizes are scaled by the device pixel ratio and truncated, so a 16-pixel icon at a
        // ratio of 1.5 is drawn 24 pixels wide.
        iw = gdrTruncToInt32(icon->width() * renderer.dpiRatio());
        ih = gdrTruncToInt32(icon->height() * renderer.dpiRatio());
        // Its bottom-left corner is the anchor.
        icon->draw(painter, x, y - ih, iw, ih);
    }
    if (marker.label.isEmpty())
        return;
    const QString text = gdrCodec::toUnicode(marker.label.text());
    const QRect textBox = painter.boundingRect(QRect(), kLabelFlags, text);
    const QRect box = gdrMarkerLabelBox(x, y, iw, ih, textBox.width(), textBox.height(),
                                        gdrTruncToInt32(renderer.geometry().height));
    // The box is filled with the painter's background before the text is drawn, so the label stays
    // readable over the map.
    painter.fillRect(box, painter.background());
    painter.drawText(box, kLabelFlags, text);
}

void gdrMarkerList::drawOrdinary(QPainter& painter, const gdrRenderer& renderer,
                                 const gdrDatabase& database) const {
    if (!m_visible)
        return;
    painter.save();
    prepare(painter, m_labelStyle);
    for (const gdrMarker* marker : m_markers)
        if (marker != m_highlighted)
            drawMarker(painter, *marker, renderer, database);
    painter.restore();
}

bool gdrMarkerList::drawHighlighted(QPainter& painter, const gdrRenderer& renderer,
                                    const gdrDatabase& database) {
    if (!m_highlighted)
        return false;
    painter.save();
    prepare(painter, m_highlightStyle);
    drawMarker(painter, *m_highlighted, renderer, database);
    painter.restore();
    // Cleared after drawing, so the highlight lasts one frame unless it is set again.
    m_highlighted = nullptr;
    return true;
}
