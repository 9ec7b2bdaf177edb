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

inline QRect paintedAlone(const gdrPassItem& label, QSize view) {
    constexpr QRgb kBlank = 0xFFFF00FFu;
    QImage image(view, QImage::Format_RGB32);
    image.fill(kBlank);
    gdrVectorPasses alone;
    alone.add(gdrPass::Labels, label);
    {
        QPainter painter(&image);
        alone.drawLabels(painter);
    }
    QRect painted;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kBlank)
                painted |= QRect(x, y, 1, 1);
    return painted;
}

inline const char* textOf(const gdrPassItem& label) {
    return gdrShapeObject::text(*label.layer, label.layer->labelField(), label.item->object);
}

// No two labels of the renderer's last frame paint over each other, and its
// label mask holds every painted pixel, so that no later label can be placed
// there. Returns the number of labels.
inline size_t expectApart(const gdrRenderer& renderer, QSize view) {
    const std::vector<gdrPassItem>& labels = renderer.passLists().items(gdrPass::Labels);
    std::vector<QRect> painted;
    for (const gdrPassItem& label : labels) {
        painted.push_back(paintedAlone(label, view));
        EXPECT_FALSE(painted.back().isEmpty()) << textOf(label);
    }
    for (size_t i = 0; i < painted.size(); ++i) {
        const QRect& box = painted[i];
        for (size_t j = i + 1; j < painted.size(); ++j)
            EXPECT_FALSE(box.intersects(painted[j]))
                << textOf(labels[i]) << " and " << textOf(labels[j]);
        int32_t free = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                free += renderer.labelMask().isUsed(x, y) ? 0 : 1;
        EXPECT_EQ(free, 0) << textOf(labels[i]) << " paints pixels the mask leaves free";
    }
    return labels.size();
}

} // namespace paintedLabels
