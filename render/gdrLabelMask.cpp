/*
 * Keeps one byte per view pixel, 0 for free and kUsed for taken, and tests or records label boxes
 * against it. Upright boxes are tested a row at a time with memchr and filled with memset. Turned
 * boxes are scanned row by row in forEachRotated, which isRotatedFree drives with a test callback
 * and markRotated with a marking one. create must succeed before any box can be free, and clear
 * resets every flag between frames.
 */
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
    // Emptied first, so a failed create leaves a mask on which every box lies outside.
    m_pixels.reset();
    m_width = 0;
    m_height = 0;
    if (width <= 0 || height <= 0)
        return false;
    // The size is multiplied in 64 bits, because a product such as 50000 x 50000 would overflow
    // int32.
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
    // The top is computed in 64 bits so that a baseline near INT32_MIN cannot wrap; checking the
    // top-left and bottom-right corners bounds the whole box.
    const int64_t top = int64_t(baseline) - h;
    if (!inside(x, top) || !inside(int64_t(x) + w - 1, int64_t(baseline) - 1))
        return false;
    for (int64_t y = top; y < baseline; ++y) {
        const uint8_t* row = &at(x, y);
        // One memchr per row: any kUsed byte among the w columns makes the box taken.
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
    if (box.isEmpty())
        return true;
    // Negated because the screen's y axis points down, so a positive angle turns the box
    // counterclockwise as seen.
    const double theta = -angleDegrees * std::numbers::pi / 180;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // The turned box's corners in order round it; every pixel its area
    // reaches is taken, as the painter's turned text reaches them.
    const double u[4] = {double(box.left), double(box.right), double(box.right), double(box.left)};
    const double v[4] = {double(box.top), double(box.top), double(box.bottom), double(box.bottom)};
    double cx[4];
    double cy[4];
    for (int i = 0; i < 4; ++i) {
        cx[i] = x + u[i] * c - v[i] * s;
        cy[i] = baseline + u[i] * s + v[i] * c;
    }
    // Rows run from the floor of the highest corner to the ceiling of the lowest, so corners at y
    // 9.3 and 14.2 scan rows 9 to 14.
    const auto first = int64_t(std::floor(*std::min_element(cy, cy + 4)));
    const auto end = int64_t(std::ceil(*std::max_element(cy, cy + 4)));
    for (int64_t row = first; row < end; ++row) {
        // The box's extent within the band of the row: its edges clipped to it.
        double low = HUGE_VAL;
        double high = -HUGE_VAL;
        const auto reach = [&](double ex) {
            low = std::min(low, ex);
            high = std::max(high, ex);
        };
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            // Each edge is clipped to the band row .. row + 1; an edge that misses the band is
            // skipped, and a horizontal one adds both of its ends.
            const double y0 = std::max(double(row), std::min(cy[i], cy[j]));
            const double y1 = std::min(double(row + 1), std::max(cy[i], cy[j]));
            if (y0 > y1)
                continue;
            const double dy = cy[j] - cy[i];
            if (dy == 0) {
                reach(cx[i]);
                reach(cx[j]);
                continue;
            }
            for (const double y : {y0, y1})
                reach(cx[i] + (y - cy[i]) / dy * (cx[j] - cx[i]));
        }
        // Low and high are still at their starting infinities when no edge met this band.
        if (!(low <= high))
            continue;
        // Columns run from floor(low) up to ceil(high) exclusive, so an extent 3.2 .. 5.7 takes
        // columns 3, 4 and 5.
        for (auto column = int64_t(std::floor(low)); column < int64_t(std::ceil(high)); ++column)
            if (!f(column, row))
                return false;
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
    // A NaN or infinite angle would give NaN corners, so the box is reported taken.
    if (!std::isfinite(angleDegrees))
        return false;
    return forEachRotated(x, baseline, box, angleDegrees, [this](int64_t px, int64_t py) {
        // Any pixel outside the mask or already used stops the scan with false.
        return inside(px, py) && at(px, py) == 0;
    });
}

bool gdrLabelMask::markRotated(int32_t x, int32_t baseline, const gdrLabelBox& box,
                               double angleDegrees) {
    if (!std::isfinite(angleDegrees))
        return false;
    return forEachRotated(x, baseline, box, angleDegrees, [this](int64_t px, int64_t py) {
        // As in mark, a pixel outside stops the marking, and the pixels marked before it stay
        // marked.
        if (!inside(px, py))
            return false;
        at(px, py) = kUsed;
        return true;
    });
}
