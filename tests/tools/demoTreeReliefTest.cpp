// The demo tree's shaded relief as the atlas draws it: where the sea floor or
// a coast is steep it shows its slopes, not black streaks along the grey
// levels of the relief tiles.
#include "demoTreeSearch.h"

#include "map/gdrPyramid.h"
#include "render/gdrRenderer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <memory>
#include <numbers>

using namespace Qt::StringLiterals;
using demoTreeSearch::enginePath;

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr int kWidth = 1280;
constexpr int kHeight = 860;
constexpr double kDpi = 96;

// A full frame of the view with relief shading, the light as the atlas
// starts with it and the given contrast.
QImage shadedFrame(gdrDatabase& db, double latitude, double longitude, double scale,
                   double contrast) {
    db.setHeightAmp(contrast);
    auto renderer = std::make_unique<gdrRenderer>();
    gdrViewGeometry geometry;
    geometry.width = kWidth;
    geometry.height = kHeight;
    geometry.widthCm = kWidth / kDpi * 2.54;
    geometry.heightCm = kHeight / kDpi * 2.54;
    renderer->setGeometry(geometry);
    renderer->setDatabase(&db);
    renderer->setCentre(latitude * kDegree, (longitude + 180) * kDegree);
    renderer->setScale(scale);
    renderer->setDrawFlags(gdrDrawFlag::ReliefShading, 0);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    EXPECT_EQ(renderer->render(painter, QRect(0, 0, kWidth, kHeight)), 0);
    return image;
}

// Pixels whose red, green and blue add up to less than 30.
int blackPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]) < 30;
    }
    return count;
}

} // namespace

TEST(DemoTreeRelief, SteepSeaFloorsAndCoastsShowNoBlackStreaks) {
    DEMO_TREE_OR_SKIP();
    gdrStringPoolFile pool;
    gdrDatabase db;
    ASSERT_TRUE(pool.load(enginePath(u"search/atlas.pool"_s).constData()));
    ASSERT_TRUE(db.load(enginePath(u"atlas/ozvtopo.rns"_s).constData(), &pool));
    // The full tree has the finest relief, 3.7 km a sample; the reduced one
    // stops at 15 km, where a real slope of a sample reaches black under the
    // default contrast, so there it is checked under the lowest contrast the
    // lighting dialog offers, which the streaks of the tiles' grey levels
    // reached all the same.
    const bool fullTree = db.pyramid().stageCount() == 4;
    const struct {
        const char* place;
        double latitude, longitude, scale, contrast;
        bool fullTreeOnly;
    } frames[] = {
        {"Mariana Trench", 11.3, 142.5, 1e6, 2, true},
        {"off Fiji", -17, 178, 1.5e6, 2, true},
        {"Alps", 46, 10, 3e6, 2, true},
        {"off Ghana", 5, -2, 8e6, 2, true},
        {"Krk", 45, 14.5, 1e6, 2, true},
        {"Mariana Trench", 11.3, 142.5, 1e6, 1, false},
        {"off Fiji", -17, 178, 8e6, 1, false},
        {"off Ghana", 5, -2, 8e6, 1, false},
        {"Alps", 46, 10, 8e6, 1, false},
        {"Krk", 45, 14.5, 8e6, 1, false},
    };
    for (const auto& frame : frames) {
        if (frame.fullTreeOnly && !fullTree)
            continue;
        SCOPED_TRACE(testing::Message()
                     << frame.place << " at 1:" << frame.scale << ", contrast " << frame.contrast);
        EXPECT_LE(blackPixels(shadedFrame(db, frame.latitude, frame.longitude, frame.scale,
                                          frame.contrast)),
                  20);
    }
}
