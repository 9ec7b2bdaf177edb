// The relief across the edges of the tiles, as a user sees it: grids
// compiled into the tiles of three stages and drawn fast and full, with and
// without shading, in views centred exactly on a point where tile edges meet.
// Across the edge, the colours of a smooth surface step no more than beside
// it, and the outline of an island runs on as beside it.

#include "../map/mapFixture.h"
#include "viewGeometry.h"

#include "map/gdrDatabase.h"
#include "map/gdrHeightColorCard.h"
#include "map/gdrPyramid.h"
#include "map/gdrRasterLayer.h"
#include "map/gdrStage.h"
#include "render/gdrRenderer.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr int kStages = 3;
constexpr int kViewWidth = 400;
constexpr int kViewHeight = 300;

// Heights in metres at a position in degrees.
using Terrain = std::function<int16_t(double latitude, double longitude)>;

struct GeoPoint {
    double latitude;
    double longitude;
};

// Where tile edges meet: the equator on 0 and on 180 degrees (stages 1 and
// 2; at stage 0 only 180 degrees is an edge), 45 degrees north on -90 (stage
// 2). The lines through them that are no edge of a stage must show nothing
// either.
const GeoPoint kEdgePoints[] = {{0, 0}, {0, 180}, {45, -90}};

std::array<double, 3> unitVector(double latitude, double longitude) {
    const double phi = latitude * kDegree;
    const double lambda = longitude * kDegree;
    return {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
}

double angleBetween(const GeoPoint& a, const GeoPoint& b) {
    const auto p = unitVector(a.latitude, a.longitude);
    const auto q = unitVector(b.latitude, b.longitude);
    const double dot = p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    return std::acos(std::clamp(dot, -1.0, 1.0)) / kDegree;
}

// The point a distance (degrees) from a point towards the north-east.
GeoPoint northEastOf(const GeoPoint& from, double distance) {
    const double phi = from.latitude * kDegree;
    const double delta = distance * kDegree;
    const double bearing = 45 * kDegree;
    const double latitude = std::asin(std::sin(phi) * std::cos(delta) +
                                      std::cos(phi) * std::sin(delta) * std::cos(bearing));
    const double longitude = std::atan2(std::sin(bearing) * std::sin(delta) * std::cos(phi),
                                        std::cos(delta) - std::sin(phi) * std::sin(latitude));
    return {latitude / kDegree, from.longitude + longitude / kDegree};
}

// A smooth surface over the whole globe, its slope running obliquely
// through every edge point: heights along a direction in space.
int16_t tiltedPlane(double latitude, double longitude) {
    const std::array<double, 3> tilt = {0.3, -0.5, 0.8};
    const auto p = unitVector(latitude, longitude);
    const double along = (tilt[0] * p[0] + tilt[1] * p[1] + tilt[2] * p[2]) / std::sqrt(0.98);
    return int16_t(15000 + 14000 * along);
}

// Round islands north-east of the edge points, each with a point on its
// shore, where the shore runs from north-west to south-east: cones rising
// from the sea floor, 1000 m a radius.
constexpr double kIslandRadius = 21; // degrees
int16_t islands(double latitude, double longitude) {
    double height = -1000;
    for (const GeoPoint& point : kEdgePoints) {
        const double distance =
            angleBetween({latitude, longitude}, northEastOf(point, kIslandRadius));
        height = std::max(height, 1000 * (1 - distance / kIslandRadius));
    }
    return int16_t(height);
}

// A database of three stages, stage k showing a grid of 64 x 2^k by 32 x
// 2^k samples (2^k x 2^k tiles of 64 x 32) of the terrain, compiled from
// raw grids the way the atlas's maps are. Stage k is chosen at zoom 2^k in
// the rig's view; full frames interpolate.
class CompiledRelief {
public:
    bool compile(const Terrain& terrain) {
        QByteArray layers;
        for (int stage = 0; stage < kStages; ++stage) {
            const QString name = u"relief%1"_s.arg(stage);
            const QByteArray grid = writeGrid(name, 64 << stage, 32 << stage, terrain);
            if (grid.isEmpty())
                return false;
            layers += name.toLatin1() +
                      "\n{\nDataType=8\nConnectedStageIndex=" + QByteArray::number(stage) +
                      "\nImportFname=" + grid + "\nVisible=1\nIsCompiled=0\n}\n";
        }
        // Heights equal samples.
        const QByteArray heights = "HeightColorMapper\n{\nNumCards=1\n0\n{\nActiveBelowScale=max\n"
                                   "HeightMapper\n{\nNumRanges=1\n0\n{\nStartIndex=-32768\n"
                                   "EndIndex=32767\nStartHeight=-32768\nEndHeight=32767\n}\n}\n}"
                                   "\n}\n";
        const QByteArray description =
            MapFixture::headerBlock("map.rti", "HCMFilename=heights\nInterpolScale=1e9\n") +
            "PYRAMID\n{\nNumStages=3\n"
            "0\n{\nMinScale=35000000\nMaxScale=max\n}\n"
            "1\n{\nMinScale=18000000\nMaxScale=35000000\n}\n"
            "2\n{\nMinScale=0\nMaxScale=18000000\n}\n}\n"
            "ScaleZones\n{\n0\n{\nName=relief\nVisible=1\nDrawObjects\n{\n" +
            layers + "}\n}\n}\n";
        if (!QDir(m_files.dir()).mkpath(u"hcm"_s) ||
            !m_files.writeFile(u"hcm/heights"_s, heights) ||
            !m_files.writeFile(u"map.rns"_s, description))
            return false;
        const QByteArray path = m_files.path(u"map.rns"_s);
        {
            gdrDatabase authoring;
            if (!authoring.loadForCompile(path.constData(), nullptr) ||
                !authoring.save(path.constData(), true))
                return false;
        }
        return database.load(path.constData(), nullptr);
    }

    gdrDatabase database;

private:
    // The raw grid of a terrain, each sample taken at the middle of the
    // cell it covers; its path.
    QByteArray writeGrid(const QString& name, int width, int height, const Terrain& terrain) {
        QByteArray bytes(qsizetype(width) * height * 2, '\0');
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                const double latitude = 90 - (row + 0.5) * 180.0 / height;
                const double longitude = -180 + (column + 0.5) * 360.0 / width;
                qToLittleEndian<int16_t>(terrain(latitude, longitude),
                                         bytes.data() + (qsizetype(row) * width + column) * 2);
            }
        }
        if (!m_files.writeFile(name + u".raw"_s, bytes) ||
            !gdrHeightLayer::writeInfo(m_files.path(name + u".inf"_s).constData(),
                                       {width, height, false}))
            return {};
        return m_files.path(name + u".raw"_s);
    }

    MapFixture m_files;
};

// The four ways a frame draws the relief.
enum class Frame { Fast, FastShaded, Full, FullShaded };
const Frame kFrames[] = {Frame::Fast, Frame::FastShaded, Frame::Full, Frame::FullShaded};

const char* nameOf(Frame frame) {
    switch (frame) {
    case Frame::Fast:
        return "fast";
    case Frame::FastShaded:
        return "fast, shaded";
    case Frame::Full:
        return "full";
    case Frame::FullShaded:
        return "full, shaded";
    }
    return "";
}

// A renderer over a compiled relief, centred on an edge point.
struct Rig {
    Rig(gdrDatabase& database, const GeoPoint& centre, int stage) {
        renderer->setDatabase(&database);
        renderer->setGeometry(viewGeometry(kViewWidth, kViewHeight, 40));
        renderer->setCentre(centre.latitude * kDegree, (centre.longitude + 180) * kDegree);
        renderer->setZoom(1 << stage);
    }
    QImage draw(Frame frame) {
        const bool shaded = frame == Frame::FastShaded || frame == Frame::FullShaded;
        renderer->setDrawFlags(shaded ? gdrDrawFlag::ReliefShading : 0,
                               shaded ? 0 : gdrDrawFlag::ReliefShading);
        renderer->setFastFramesUnshaded(false);
        QImage image(kViewWidth, kViewHeight, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        const bool fast = frame == Frame::Fast || frame == Frame::FastShaded;
        const int32_t result =
            fast ? renderer->renderRelief(painter) : renderer->render(painter, image.rect());
        EXPECT_EQ(result, 0) << nameOf(frame);
        return image;
    }
    std::unique_ptr<gdrRenderer> renderer = std::make_unique<gdrRenderer>();
};

// The pixels of an image seen across a line through its centre: pixel
// (t, s) lies t pixels across the line and s along it (x and y for the
// vertical line, y and x for the horizontal one); the line runs between t =
// middle - 1 and middle, or a pixel beside that where rounding puts it.
class Across {
public:
    Across(const QImage& image, bool vertical) : m_image(image), m_vertical(vertical) {}
    QRgb at(int t, int s) const { return m_vertical ? m_image.pixel(t, s) : m_image.pixel(s, t); }
    int middle() const { return (m_vertical ? m_image.width() : m_image.height()) / 2; }
    int middleAlong() const { return (m_vertical ? m_image.height() : m_image.width()) / 2; }

    // The largest of f over the boundaries at the line, and over those 3 to
    // 25 pixels beside it on either side; f(t) belongs to the boundary
    // between t - 1 and t.
    static std::pair<int, int> acrossAndBeside(const std::function<int(int)>& f, int middle) {
        const int across = std::max({f(middle - 1), f(middle), f(middle + 1)});
        int beside = 0;
        for (int d = 3; d <= 25; ++d)
            beside = std::max({beside, f(middle + d), f(middle - d)});
        return {across, beside};
    }

private:
    const QImage& m_image;
    bool m_vertical;
};

int colourStep(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
           std::abs(qBlue(a) - qBlue(b));
}

// Over the lines of pixels that cross the line within 40 pixels of the
// centre, the summed colour steps across the line and the summed largest
// steps beside it.
std::pair<int64_t, int64_t> colourSteps(const Across& view) {
    int64_t across = 0;
    int64_t beside = 0;
    for (int s = view.middleAlong() - 40; s < view.middleAlong() + 40; ++s) {
        const auto [a, b] = Across::acrossAndBeside(
            [&](int t) { return colourStep(view.at(t - 1, s), view.at(t, s)); }, view.middle());
        across += a;
        beside += b;
    }
    return {across, beside};
}

// Where the shore lies on each line across: walking along it from the sea
// side (south of a vertical line's middle, west of a horizontal one's), the
// first land pixel within 60 pixels of the middle; 0 where there is none.
int shoreAt(const Across& view, bool vertical, int t) {
    const auto land = [](QRgb c) { return qGreen(c) > qBlue(c); };
    const int middle = view.middleAlong();
    for (int k = -60; k <= 60; ++k) {
        const int s = vertical ? middle - k : middle + k;
        if (land(view.at(t, s)))
            return s;
    }
    return 0;
}

// The pixels one sample of stage k spans near the view centre: along a
// meridian (a row of samples) or along the parallel (a column of them).
double samplePixels(int stage, const GeoPoint& centre, bool alongMeridian) {
    const double radius = (1 << stage) * std::min(kViewWidth, kViewHeight) / 2.0;
    const double rowAngle = std::numbers::pi / (32 << stage);
    return alongMeridian ? radius * rowAngle
                         : radius * 2 * rowAngle * std::cos(centre.latitude * kDegree);
}

// Colours the card for the surface visible in the middle of the view
// (from a fast frame's samples): black to white over its heights.
void stretchCardOver(gdrRenderer& renderer, gdrHeightColorCard& card) {
    int32_t lowest = 32767;
    int32_t highest = -32768;
    for (int y = kViewHeight / 2 - 60; y < kViewHeight / 2 + 60; ++y) {
        for (int x = kViewWidth / 2 - 60; x < kViewWidth / 2 + 60; ++x) {
            const int16_t sample = *renderer.screenTarget().sampleAt(x, y);
            lowest = std::min<int32_t>(lowest, sample);
            highest = std::max<int32_t>(highest, sample);
        }
    }
    const int32_t first = lowest + gdrHeightColorCard::kSampleOffset;
    const int32_t last = highest + gdrHeightColorCard::kSampleOffset;
    const gdrBgra black{0, 0, 0, 255};
    const gdrBgra white{255, 255, 255, 255};
    card.colorRamp(0, first, black, black);
    card.colorRamp(first, last, black, white);
    card.colorRamp(last, gdrHeightColorCard::kEntryCount - 1, white, white);
    renderer.invalidate();
}

} // namespace

TEST(TileEdges, ASmoothSurfaceStepsNoMoreAtAnEdgeThanBesideIt) {
    CompiledRelief relief;
    ASSERT_TRUE(relief.compile(tiltedPlane));
    for (int stage = 0; stage < kStages; ++stage) {
        for (const GeoPoint& point : kEdgePoints) {
            Rig rig(relief.database, point, stage);
            rig.draw(Frame::Fast);
            ASSERT_EQ(relief.database.pyramid().currentStage()->index(), stage);
            stretchCardOver(*rig.renderer, relief.database.currentCard());
            for (const Frame frame : kFrames) {
                const QImage image = rig.draw(frame);
                for (const bool vertical : {true, false}) {
                    SCOPED_TRACE(testing::Message()
                                 << "stage " << stage << ", " << point.latitude << ","
                                 << point.longitude << ", " << nameOf(frame) << ", "
                                 << (vertical ? "meridian" : "parallel"));
                    const auto [across, beside] = colourSteps(Across(image, vertical));
                    ASSERT_GT(beside, 0);
                    EXPECT_LE(across, beside * 5 / 4) << across << " against " << beside;
                }
            }
        }
    }
}

TEST(TileEdges, AnIslandsShoreRunsOnAcrossAnEdge) {
    CompiledRelief relief;
    ASSERT_TRUE(relief.compile(islands));
    gdrHeightColorCard& card = relief.database.currentCard();
    const gdrBgra sea{200, 60, 20, 255};
    const gdrBgra land{40, 170, 60, 255};
    card.colorRamp(0, gdrHeightColorCard::kSampleOffset - 1, sea, sea);
    card.colorRamp(gdrHeightColorCard::kSampleOffset, gdrHeightColorCard::kEntryCount - 1, land,
                   land);
    for (int stage = 0; stage < kStages; ++stage) {
        for (const GeoPoint& point : kEdgePoints) {
            Rig rig(relief.database, point, stage);
            for (const Frame frame : kFrames) {
                const QImage image = rig.draw(frame);
                ASSERT_EQ(relief.database.pyramid().currentStage()->index(), stage);
                for (const bool vertical : {true, false}) {
                    SCOPED_TRACE(testing::Message()
                                 << "stage " << stage << ", " << point.latitude << ","
                                 << point.longitude << ", " << nameOf(frame) << ", "
                                 << (vertical ? "meridian" : "parallel"));
                    const Across view(image, vertical);
                    const auto shore = [&](int t) { return shoreAt(view, vertical, t); };
                    ASSERT_NE(shore(view.middle()), 0) << "the shore passes the middle";
                    const auto [across, beside] = Across::acrossAndBeside(
                        [&](int t) { return std::abs(shore(t) - shore(t - 1)); }, view.middle());
                    // Drawn sample by sample, a shore is a staircase whose
                    // steps along the line are up to a sample, wherever
                    // they fall; interpolated, it runs smoothly.
                    const bool nearest = frame == Frame::Fast || frame == Frame::FastShaded;
                    const double staircase = nearest ? samplePixels(stage, point, vertical) : 0.0;
                    EXPECT_LE(across, std::max<double>(beside, staircase) + 3)
                        << across << " against " << beside;
                }
            }
        }
    }
}
