// The demo tree's shaded relief as the atlas draws it: where the sea floor or
// a coast is steep it shows its slopes, not black streaks along the grey
// levels of the relief tiles; land below sea level is land.
#include "demoTreeFrames.h"

#include "map/gdrPyramid.h"
#include "render/ozvMeasurePath.h"
#include "tools/demo/demoDepressionLand.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using demoTreeFrames::shadedFrame;

namespace {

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

// Water pixels in runs of at most four along a row or a column with land at
// both ends: the thin lines of water a person sees.
int thinWater(const QImage& image) {
    const auto water = [&](int x, int y) { return demoTreeFrames::isWater(image.pixel(x, y)); };
    int count = 0;
    for (const bool rows : {true, false}) {
        const int lines = rows ? image.height() : image.width();
        const int length = rows ? image.width() : image.height();
        for (int line = 0; line < lines; ++line) {
            const auto at = [&](int i) { return rows ? water(i, line) : water(line, i); };
            for (int i = 0; i < length;) {
                if (!at(i)) {
                    ++i;
                    continue;
                }
                int end = i;
                while (end < length && at(end))
                    ++end;
                if (i > 0 && end < length && end - i <= 4)
                    count += end - i;
                i = end;
            }
        }
    }
    return count;
}

// Places where water pixels touch only at their corners: 2 x 2 pixels with
// water on one diagonal and land on the other.
int diagonalTouches(const QImage& image) {
    int count = 0;
    for (int y = 0; y + 1 < image.height(); ++y)
        for (int x = 0; x + 1 < image.width(); ++x) {
            const bool a = demoTreeFrames::isWater(image.pixel(x, y));
            const bool b = demoTreeFrames::isWater(image.pixel(x + 1, y));
            const bool c = demoTreeFrames::isWater(image.pixel(x, y + 1));
            const bool d = demoTreeFrames::isWater(image.pixel(x + 1, y + 1));
            count += a == d && b == c && a != b;
        }
    return count;
}

} // namespace

TEST(DemoTreeRelief, SteepSeaFloorsAndCoastsShowNoBlackStreaks) {
    DEMO_TREE_OR_SKIP();
    demoTreeFrames::View topo;
    ASSERT_TRUE(topo.load(u"atlas/ozvtopo.rns"_s));
    // The full tree has the finest relief, 3.7 km a sample; the reduced one
    // stops at 15 km, where a real slope of a sample reaches black under the
    // default contrast, so there it is checked under the lowest contrast the
    // lighting dialog offers, which the streaks of the tiles' grey levels
    // reached all the same.
    const bool fullTree = topo.db.pyramid().stageCount() == 4;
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
        topo.db.setHeightAmp(frame.contrast);
        EXPECT_LE(
            blackPixels(shadedFrame(topo.db, frame.latitude, frame.longitude, frame.scale).image),
            20);
    }
}

// The depressions on land in the topographic view: land colours all around
// the place, with the height below sea level that the information panel
// reads; the Caspian Sea beside them stays water. The reduced tree (15 km a
// sample) holds the large ones.
TEST(DemoTreeRelief, LandBelowSeaLevelIsLandAndTheCaspianWater) {
    DEMO_TREE_OR_SKIP();
    demoTreeFrames::View topo;
    ASSERT_TRUE(topo.load(u"atlas/ozvtopo.rns"_s));
    const bool fullTree = topo.db.pyramid().stageCount() == 4;
    const struct {
        const char* place;
        double latitude, longitude, scale;
        bool fullTreeOnly;
    } places[] = {
        {"Death Valley", 36.25, -116.83, 1e6, true},
        {"Danakil depression", 14.2, 40.3, 1e6, true},
        {"Jordan valley at Jericho", 31.9, 35.5, 1e6, true},
        {"Turpan depression", 42.75, 89.3, 1e6, true},
        {"Qattara depression", 29.6, 27.1, 3e6, false},
        {"the lowland north of Astrakhan", 47.3, 47.3, 3e6, false},
    };
    for (const auto& place : places) {
        if (place.fullTreeOnly && !fullTree)
            continue;
        SCOPED_TRACE(testing::Message() << place.place << " at 1:" << place.scale);
        const demoTreeFrames::Frame frame =
            shadedFrame(topo.db, place.latitude, place.longitude, place.scale);
        const QRect around(frame.centre() - QPoint(30, 20), QSize(61, 41));
        // A river's smoothed edge may pass for water; a sea has 2501.
        EXPECT_LE(frame.count(around, demoTreeFrames::isWater), 25);
        EXPECT_LT(frame.heightAt(frame.centre()), 0);
    }
    const demoTreeFrames::Frame caspian = shadedFrame(topo.db, 42, 51, 3e6);
    const QRect middle(caspian.centre() - QPoint(30, 20), QSize(61, 41));
    EXPECT_EQ(caspian.count(middle, demoTreeFrames::isWater), 61 * 41);
}

// The height profile across a depression, as the map page draws it below
// the map: the land below sea level and the rim around it, all lower than
// 1000 m, show only the card's colours of such land, none of the mountains,
// of the sea or of the snow. The reduced tree holds the Qattara depression.
TEST(DemoTreeRelief, TheProfileAcrossADepressionShowsLowlandColoursOnly) {
    DEMO_TREE_OR_SKIP();
    demoTreeFrames::View topo;
    ASSERT_TRUE(topo.load(u"atlas/ozvtopo.rns"_s));
    const bool fullTree = topo.db.pyramid().stageCount() == 4;
    const struct {
        const char* place;
        double latitude, fromLongitude, toLongitude, scale;
        bool fullTreeOnly;
    } lines[] = {
        {"Death Valley", 36.25, -116.97, -116.73, 1e6, true},
        {"Jordan valley at Jericho", 31.9, 35.38, 35.62, 1e6, true},
        {"Qattara depression", 29.6, 25.5, 28.7, 3e6, false},
    };
    for (const auto& line : lines) {
        if (line.fullTreeOnly && !fullTree)
            continue;
        SCOPED_TRACE(line.place);
        const double longitude = (line.fromLongitude + line.toLongitude) / 2;
        const demoTreeFrames::Frame frame =
            shadedFrame(topo.db, line.latitude, longitude, line.scale);
        const auto pixelAt = [&](double lon) {
            uint32_t worldX = 0;
            uint32_t worldY = 0;
            gdrRenderer::geoToWorld((lon + 180) * std::numbers::pi / 180,
                                    line.latitude * std::numbers::pi / 180, worldX, worldY);
            return frame.renderer->toScreen(worldX, worldY);
        };
        const gdrScreenPoint from = pixelAt(line.fromLongitude);
        const gdrScreenPoint to = pixelAt(line.toLongitude);
        ozvMeasurePath path;
        ASSERT_GT(path.addSegment(*frame.renderer, from.x, from.y, to.x, to.y), 0);
        QImage panel(demoTreeFrames::kWidth, ozvMeasurePath::kPanelHeight, QImage::Format_RGB32);
        {
            QPainter painter(&panel);
            path.drawProfile(painter, panel.rect(), *frame.renderer);
        }

        // The colours of the depressions' own samples: land from 999 m
        // below sea level to 1000 m above it.
        QSet<QRgb> lowland;
        for (int s = demoDepressionLand::kFirstSample; s <= demoDepressionLand::kLastSample; ++s) {
            gdrBgra colour;
            topo.db.currentCard().colorAt(int16_t(s), colour);
            lowland.insert(qRgb(colour.red, colour.green, colour.blue));
        }
        // Right of the labels, left of the end bar; sea level's row, the
        // black background and the extremes' leader lines aside.
        const int seaLevel = ozvMeasurePath::kPanelHeight / 2;
        int above = 0;
        int below = 0;
        int wrong = 0;
        for (int x = 100; x < panel.width() - 3; ++x) {
            for (int y = 0; y < panel.height(); ++y) {
                const QRgb colour = panel.pixel(x, y);
                if (y == seaLevel || colour == qRgb(0, 0, 0) ||
                    colour == ozvMeasurePath::kMaximumColour.rgb())
                    continue;
                ++(y < seaLevel ? above : below);
                if (!lowland.contains(colour) && wrong++ == 0)
                    ADD_FAILURE() << "column " << x << " row " << y << ": " << std::hex << colour;
            }
        }
        EXPECT_EQ(wrong, 0);
        // Columns of the rim above sea level and of the land below it.
        EXPECT_GT(above, 0);
        EXPECT_GT(below, 0);
    }
}

// Where land below sea level meets other ground, in relief-only frames of
// 640 x 430 pixels: no thin lines of water run through the polders of the
// Netherlands (land below sea level beside land at 1 m), and the shore of
// land below sea level against a sea of like depth (the Afsluitdijk, the
// Volga delta and the lowland at Astrakhan) is no checkerboard. Ordinary
// coasts show a few such touches; the real channels of a shore are lines
// of water too.
TEST(DemoTreeRelief, LandBelowSeaLevelMeetsOtherGroundWithoutFalseWater) {
    DEMO_TREE_OR_SKIP();
    demoTreeFrames::View topo;
    ASSERT_TRUE(topo.load(u"atlas/ozvtopo.rns"_s));
    const auto frame = [&](double latitude, double longitude, double scale) {
        return demoTreeFrames::reliefFrame(topo.db, latitude, longitude, scale, 640, 430);
    };
    // Polders: a few pixels of the shore's real bays and channels.
    const struct {
        const char* place;
        double latitude, longitude, scale;
        int thinWater;
    } polders[] = {
        {"the polders by Lelystad", 52.9, 5.3, 1e6, 100},
        {"the Afsluitdijk", 53.0, 5.15, 1e6, 100},
        {"the polders by Lelystad", 52.9, 5.3, 3e6, 250},
        {"the Afsluitdijk", 53.0, 5.15, 3e6, 250},
    };
    for (const auto& place : polders) {
        SCOPED_TRACE(testing::Message() << place.place << " at 1:" << place.scale);
        EXPECT_LE(thinWater(frame(place.latitude, place.longitude, place.scale)), place.thinWater);
    }
    const struct {
        const char* place;
        double latitude, longitude, scale;
    } shores[] = {
        {"the polders by Lelystad", 52.9, 5.3, 3e6},   {"the Afsluitdijk", 53.0, 5.15, 3e6},
        {"the Volga delta", 45.9, 48.3, 3e6},          {"the Volga delta", 45.9, 48.3, 1e6},
        {"the lowland at Astrakhan", 46.5, 48.5, 3e6},
    };
    for (const auto& place : shores) {
        SCOPED_TRACE(testing::Message() << place.place << " at 1:" << place.scale);
        EXPECT_LE(diagonalTouches(frame(place.latitude, place.longitude, place.scale)), 1);
    }
}
