#pragma once

#include <algorithm>
#include <cstdint>

class gdrClipPolygon;
class gdrDrawItem;
class gdrDrawPara;
class gdrLayer;
class gdrShapeParts;

// A world-grid point projected into the view: pixels (y downwards) and the
// depth towards the viewer (negative behind the globe).
struct gdrScreenPoint {
    int32_t x = 0;
    int32_t y = 0;
    int32_t depth = 0;
};

// Pixels relative to a label's anchor (x, baseline), y downwards: columns
// left .. right - 1, rows top .. bottom - 1.
struct gdrLabelBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    // The w columns from the anchor and the h rows above its baseline.
    static gdrLabelBox aboveBaseline(int32_t w, int32_t h) { return {0, -h, w, 0}; }
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool isEmpty() const { return width() <= 0 || height() <= 0; }
    // The smallest box holding both (an empty one adds nothing).
    gdrLabelBox united(const gdrLabelBox& other) const {
        if (other.isEmpty())
            return *this;
        if (isEmpty())
            return other;
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }
};

// The pass lists a layer queues its drawing into; they are painted in this
// order after every layer has run.
enum class gdrPass : uint8_t { Areas, Lines, Symbols, Labels };

// What the vector layers need from the renderer of a frame: the projection
// of their objects, the pass lists, the label mask and the text measure.
// Labels are boxes of w columns from x and h rows above the baseline y.
class gdrLayerRenderer {
public:
    virtual ~gdrLayerRenderer() = default;

    // --- projection through the frame's globe mesh ---
    virtual gdrScreenPoint toScreen(uint32_t worldX, uint32_t worldY) const = 0;
    // Depth at least 0 and the pixel inside the view.
    virtual bool isOnScreen(const gdrScreenPoint& point) const = 0;
    // A compiled shape as screen contours with their screen bounds, in
    // place of the polygon's contours; false when the shape has no parts or
    // lies off the view (the polygon then holds nothing of use).
    virtual bool projectAreaShape(const gdrShapeParts& shape, gdrClipPolygon& polygon) const = 0;
    virtual bool projectLineShape(const gdrShapeParts& shape, gdrClipPolygon& polygon) const = 0;
    // Device resolution relative to the screen (icon sizes grow with it).
    virtual double dpiRatio() const = 0;

    // --- pass lists ---
    virtual void queue(gdrPass pass, gdrLayer* layer, const gdrDrawPara* para,
                       gdrDrawItem* item) = 0;

    // --- labels ---
    // The font that measureLabel measures with from now on.
    virtual void setLabelFont(const gdrDrawPara& para) = 0;
    // Width and height in pixels of the text as one line.
    virtual void measureLabel(const char* text, int32_t& width, int32_t& height) const = 0;
    // Every pixel a label paints in the current font, its first line at the
    // anchor, a second line (none or empty for one line) lineHeight - 2
    // below, and their shadows of depth embossed.
    virtual gdrLabelBox paintedLabelBox(const char* line1, const char* line2, int32_t lineHeight,
                                        int32_t embossed) const = 0;
    virtual bool isLabelAreaFree(int32_t x, int32_t baseline, int32_t w, int32_t h) const = 0;
    virtual bool markLabelArea(int32_t x, int32_t baseline, int32_t w, int32_t h) = 0;
    // A box around the anchor turned by the angle argument about it.
    virtual bool isRotatedLabelAreaFree(int32_t x, int32_t baseline, const gdrLabelBox& box,
                                        double angleDegrees) const = 0;
    virtual bool markRotatedLabelArea(int32_t x, int32_t baseline, const gdrLabelBox& box,
                                      double angleDegrees) = 0;
    // An unturned box around the anchor.
    bool isLabelBoxFree(int32_t x, int32_t baseline, const gdrLabelBox& box) const {
        return isLabelAreaFree(x + box.left, baseline + box.bottom, box.width(), box.height());
    }
    bool markLabelBox(int32_t x, int32_t baseline, const gdrLabelBox& box) {
        return markLabelArea(x + box.left, baseline + box.bottom, box.width(), box.height());
    }
    // A label that found no free place.
    virtual void countUnplacedLabel() = 0;
};
