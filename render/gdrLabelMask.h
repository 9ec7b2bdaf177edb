#pragma once

#include "map/gdrLayerRenderer.h"

#include <cstdint>
#include <memory>

// Where labels lie in the view: one flag per pixel, all free at the start of
// a frame's label pass. A box covers the w columns from x and the h rows
// above the baseline (rows baseline - h .. baseline - 1); a rotated box is
// turned about (x, baseline). A box that leaves the mask is never free.
class gdrLabelMask {
public:
    // Recreated at width x height, every pixel free. False, with an empty
    // mask (no box is free), when the size is not positive or the memory
    // cannot be had.
    bool create(int32_t width, int32_t height);
    // Every pixel free.
    void clear();
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    // False outside the mask.
    bool isUsed(int32_t x, int32_t y) const;

    bool isFree(int32_t x, int32_t baseline, int32_t w, int32_t h) const;
    // Marks row by row; stops at the first pixel outside the mask and
    // returns false (the pixels marked before stay marked).
    bool mark(int32_t x, int32_t baseline, int32_t w, int32_t h);
    // The box turned by theta = -angleDegrees about the anchor (the box
    // point (n, k) lies at (x + n c - k s, baseline + n s + k c) for
    // c = cos theta, s = sin theta) takes every pixel its area reaches, as
    // text painted turned by theta reaches them.
    bool isRotatedFree(int32_t x, int32_t baseline, int32_t w, int32_t h,
                       double angleDegrees) const;
    bool markRotated(int32_t x, int32_t baseline, int32_t w, int32_t h, double angleDegrees);
    // The same for any box around the anchor.
    bool isRotatedFree(int32_t x, int32_t baseline, const gdrLabelBox& box,
                       double angleDegrees) const;
    bool markRotated(int32_t x, int32_t baseline, const gdrLabelBox& box, double angleDegrees);

private:
    bool inside(int64_t x, int64_t y) const {
        return x >= 0 && y >= 0 && x < m_width && y < m_height;
    }
    uint8_t& at(int64_t x, int64_t y) const { return m_pixels[y * m_width + x]; }
    // Calls f(x, y) for each pixel of a rotated box, row by row, while it
    // returns true; false when f stopped.
    template <class F>
    static bool forEachRotated(int32_t x, int32_t baseline, const gdrLabelBox& box,
                               double angleDegrees, F&& f);

    std::unique_ptr<uint8_t[]> m_pixels;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
