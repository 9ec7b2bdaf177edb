#pragma once

#include "map/gdrDrawItem.h"
#include "map/gdrLayer.h"
#include "map/gdrShapeObject.h"
#include "render/gdrRenderer.h"
#include "render/gdrVectorPasses.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <gtest/gtest.h>

#include <vector>

// Labels checked as a user sees them: each queued label of the last frame
// is drawn alone into a blank view, and what it changed is what it paints.
namespace paintedLabels {

struct Painted {
    QImage pixels; // non-zero where the label painted
    QRect bounds;
    bool turned = false;
    bool covers(int x, int y) const { return pixels.pixelIndex(x, y) != 0; }
};

inline Painted paintedAlone(const gdrPassItem& label, QSize view) {
    constexpr QRgb kBlank = 0xFFFF00FFu;
    QImage image(view, QImage::Format_RGB32);
    image.fill(kBlank);
    gdrVectorPasses alone;
    alone.add(gdrPass::Labels, label);
    {
        QPainter painter(&image);
        alone.drawLabels(painter);
    }
    Painted painted{
        QImage(view, QImage::Format_Indexed8), {}, label.item->hasFlag(gdrDrawItem::LabelRotated)};
    painted.pixels.setColorCount(2);
    painted.pixels.fill(0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kBlank) {
                painted.pixels.setPixel(x, y, 1);
                painted.bounds |= QRect(x, y, 1, 1);
            }
    return painted;
}

inline const char* textOf(const gdrPassItem& label) {
    return gdrShapeObject::text(*label.layer, label.layer->labelField(), label.item->object);
}

// Whether two labels paint over each other: the rectangles of unturned
// labels, the pixels where a turned one is involved.
inline bool overlap(const Painted& a, const Painted& b) {
    const QRect both = a.bounds & b.bounds;
    if (both.isEmpty() || !(a.turned || b.turned))
        return !both.isEmpty();
    for (int y = both.top(); y <= both.bottom(); ++y)
        for (int x = both.left(); x <= both.right(); ++x)
            if (a.covers(x, y) && b.covers(x, y))
                return true;
    return false;
}

// No two labels of the renderer's last frame paint over each other, and its
// label mask holds what each paints (the whole rectangle of an unturned
// label), so that no later label can be placed there. Returns the number of
// labels.
inline size_t expectApart(const gdrRenderer& renderer, QSize view) {
    const std::vector<gdrPassItem>& labels = renderer.passLists().items(gdrPass::Labels);
    std::vector<Painted> painted;
    for (const gdrPassItem& label : labels) {
        painted.push_back(paintedAlone(label, view));
        EXPECT_FALSE(painted.back().bounds.isEmpty()) << textOf(label);
    }
    for (size_t i = 0; i < painted.size(); ++i) {
        const Painted& label = painted[i];
        for (size_t j = i + 1; j < painted.size(); ++j)
            EXPECT_FALSE(overlap(label, painted[j]))
                << textOf(labels[i]) << " and " << textOf(labels[j]);
        int32_t free = 0;
        for (int y = label.bounds.top(); y <= label.bounds.bottom(); ++y)
            for (int x = label.bounds.left(); x <= label.bounds.right(); ++x)
                if ((!label.turned || label.covers(x, y)) && !renderer.labelMask().isUsed(x, y))
                    ++free;
        EXPECT_EQ(free, 0) << textOf(labels[i]) << " paints pixels the mask leaves free";
    }
    return labels.size();
}

} // namespace paintedLabels
