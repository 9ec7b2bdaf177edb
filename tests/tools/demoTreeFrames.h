#pragma once

#include "demoTreeSearch.h"

#include "render/gdrRenderer.h"
#include "tools/demo/demoStyle.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <cstdlib>
#include <memory>
#include <numbers>

// Full frames of the demo tree's views as the atlas draws them, and what a
// person reads in them.
namespace demoTreeFrames {

constexpr int kWidth = 1280;
constexpr int kHeight = 860;
constexpr double kDpi = 96;

// A view of the tree with the application's string pool.
struct View {
    gdrStringPoolFile pool;
    gdrDatabase db;

    bool load(const QString& name) {
        return pool.load(
                   demoTreeSearch::enginePath(QStringLiteral("search/atlas.pool")).constData()) &&
               db.load(demoTreeSearch::enginePath(name).constData(), &pool);
    }
};

// A frame and the renderer that drew it, which answers height queries.
struct Frame {
    std::unique_ptr<gdrRenderer> renderer;
    QImage image;

    QPoint centre() const { return {kWidth / 2, kHeight / 2}; }
    // The height the information panel reads under a pixel.
    int32_t heightAt(QPoint pixel) const {
        int16_t sample = 0;
        return renderer->heightAt(pixel.x(), pixel.y(), sample);
    }
    // The pixels of a rectangle whose colour passes the test.
    template <class Test> int count(const QRect& rect, Test test) const {
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                n += test(image.pixel(x, y));
        return n;
    }
};

// A full frame of the view with relief shading (the lighting the view
// starts with) centred on a position in degrees at a scale.
inline Frame shadedFrame(gdrDatabase& db, double latitude, double longitude, double scale) {
    constexpr double kDegree = std::numbers::pi / 180;
    Frame frame;
    frame.renderer = std::make_unique<gdrRenderer>();
    gdrViewGeometry geometry;
    geometry.width = kWidth;
    geometry.height = kHeight;
    geometry.widthCm = kWidth / kDpi * 2.54;
    geometry.heightCm = kHeight / kDpi * 2.54;
    frame.renderer->setGeometry(geometry);
    frame.renderer->setDatabase(&db);
    frame.renderer->setCentre(latitude * kDegree, (longitude + 180) * kDegree);
    frame.renderer->setScale(scale);
    frame.renderer->setDrawFlags(gdrDrawFlag::ReliefShading, 0);
    frame.image = QImage(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&frame.image);
    EXPECT_EQ(frame.renderer->render(painter, QRect(0, 0, kWidth, kHeight)), 0);
    return frame;
}

// The relief alone, shaded, as a fast frame draws it while the map moves:
// width x height pixels centred on a position in degrees at a scale.
inline QImage reliefFrame(gdrDatabase& db, double latitude, double longitude, double scale,
                          int width, int height) {
    constexpr double kDegree = std::numbers::pi / 180;
    gdrRenderer renderer;
    gdrViewGeometry geometry;
    geometry.width = width;
    geometry.height = height;
    geometry.widthCm = width / kDpi * 2.54;
    geometry.heightCm = height / kDpi * 2.54;
    renderer.setGeometry(geometry);
    renderer.setDatabase(&db);
    renderer.setCentre(latitude * kDegree, (longitude + 180) * kDegree);
    renderer.setScale(scale);
    renderer.setDrawFlags(gdrDrawFlag::ReliefShading, 0);
    renderer.setFastFramesUnshaded(false);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    EXPECT_EQ(renderer.renderRelief(painter), 0);
    return image;
}

// A colour within a small distance of another (a line's pen).
inline bool near(QRgb colour, QRgb pen, int tolerance = 40) {
    return std::abs(qRed(colour) - qRed(pen)) + std::abs(qGreen(colour) - qGreen(pen)) +
               std::abs(qBlue(colour) - qBlue(pen)) <=
           tolerance;
}

inline bool isRiver(QRgb colour) {
    return near(colour, demoStyle::kRiverBlue.rgb());
}

// Sea and lakes, lit or in shadow: clearly more blue than red and green,
// which no colour of the land has (nor the dark halo of a label), and not
// a river's line.
inline bool isWater(QRgb colour) {
    return qBlue(colour) >= qRed(colour) + 20 && qBlue(colour) >= qGreen(colour) + 10 &&
           !isRiver(colour);
}

} // namespace demoTreeFrames
