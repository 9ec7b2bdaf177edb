#include "render/gdrLabelMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

namespace {

constexpr uint8_t kUsed = 0xFF;

} // namespace

bool gdrLabelMask::create(int32_t width, int32_t height) {
    m_pixels.reset();
    m_width = 0;
    m_height = 0;
    if (width <= 0 || height <= 0)
        return false;
    m_pixels.reset(new (std::nothrow) uint8_t[size_t(int64_t(width) * height)]);
    if (!m_pixels)
        return false;
    m_width = width;
    m_height = height;
    clear();
    return true;
}

void gdrLabelMask::clear() {
    if (m_pixels)
        std::memset(m_pixels.get(), 0, size_t(int64_t(m_width) * m_height));
}

bool gdrLabelMask::isUsed(int32_t x, int32_t y) const {
    return inside(x, y) && at(x, y) != 0;
}

bool gdrLabelMask::isFree(int32_t x, int32_t baseline, int32_t w, int32_t h) const {
    if (w <= 0 || h <= 0)
        return true; // a box without pixels
    const int64_t top = int64_t(baseline) - h;
    if (!inside(x, top) || !inside(int64_t(x) + w - 1, int64_t(baseline) - 1))
        return false;
    for (int64_t y = top; y < baseline; ++y) {
        const uint8_t* row = &at(x, y);
        if (std::memchr(row, kUsed, size_t(w)))
            return false;
    }
    return true;
}

bool gdrLabelMask::mark(int32_t x, int32_t baseline, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0)
        return true;
    for (int64_t y = int64_t(baseline) - h; y < baseline; ++y) {
        if (!inside(x, y))
            return false;
        // The columns that lie inside, up to the first one outside.
        const int64_t inRow = std::min<int64_t>(w, int64_t(m_width) - x);
        std::memset(&at(x, y), kUsed, size_t(inRow));
        if (inRow < w)
            return false;
    }
    return true;
}

template <class F>
bool gdrLabelMask::forEachRotated(int32_t x, int32_t baseline, const gdrLabelBox& box,
                                  double angleDegrees, F&& f) {
    const double theta = -angleDegrees * std::numbers::pi / 180;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    for (int64_t k = box.top; k < box.bottom; ++k) {
        for (int64_t n = box.left; n < box.right; ++n) {
            const double px = std::trunc(x + n * c - k * s);
            const double py = std::trunc(baseline + n * s + k * c);
            if (!f(int64_t(px), int64_t(py)))
                return false;
        }
    }
    return true;
}

bool gdrLabelMask::isRotatedFree(int32_t x, int32_t baseline, int32_t w, int32_t h,
                                 double angleDegrees) const {
    return isRotatedFree(x, baseline, gdrLabelBox::aboveBaseline(w, h), angleDegrees);
}

bool gdrLabelMask::markRotated(int32_t x, int32_t baseline, int32_t w, int32_t h,
                               double angleDegrees) {
    return markRotated(x, baseline, gdrLabelBox::aboveBaseline(w, h), angleDegrees);
}

bool gdrLabelMask::isRotatedFree(int32_t x, int32_t baseline, const gdrLabelBox& box,
                                 double angleDegrees) const {
    if (!std::isfinite(angleDegrees))
        return false;
    return forEachRotated(x, baseline, box, angleDegrees, [this](int64_t px, int64_t py) {
        return inside(px, py) && at(px, py) == 0;
    });
}

bool gdrLabelMask::markRotated(int32_t x, int32_t baseline, const gdrLabelBox& box,
                               double angleDegrees) {
    if (!std::isfinite(angleDegrees))
        return false;
    return forEachRotated(x, baseline, box, angleDegrees, [this](int64_t px, int64_t py) {
        if (!inside(px, py))
            return false;
        at(px, py) = kUsed;
        return true;
    });
}
