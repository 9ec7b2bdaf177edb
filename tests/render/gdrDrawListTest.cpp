// The vector layers' draw lists from frame to frame: a renderer that has
// drawn other views before holds, after a move, the draw lists and the
// pixels a renderer drawing that view first holds.
#include "../map/shapeFixture.h"
#include "viewGeometry.h"

#include "map/gdrClipPolygon.h"
#include "map/gdrDatabase.h"
#include "map/gdrDrawItem.h"
#include "map/gdrLayer.h"
#include "map/gdrLayerGroup.h"
#include "map/gdrShapeObject.h"
#include "render/gdrRenderer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// setCentre takes radians, so draw converts degrees with this factor.
constexpr double kDegree = std::numbers::pi / 180;

// A ring of n points around (lon, lat), radius degrees wide.
ShapeSource::Ring ring(double lon, double lat, double radius, int n) {
    ShapeSource::Ring points;
    for (int i = 0; i < n; ++i) {
        // Points sit at equal angles and the first is not repeated; n = 4 and radius 2 around (10,
        // 20) give (12, 20), (10, 22), (8, 20), (10, 18).
        const double a = 2 * std::numbers::pi * i / n;
        points.emplace_back(lon + radius * std::cos(a), lat + radius * std::sin(a));
    }
    return points;
}

// Everything a frame found out about one draw item.
struct ItemState {
    // The defaulted == compares every field down to each contour vertex, so two lists match only
    // if every item matches in the same order.
    QByteArray label;
    int objectSize = 0;
    int flags = 0;
    int labelBox[4] = {};
    float labelAngle = 0;
    QByteArray labelLines;
    int bounds[4] = {};
    // One flat x, y list per contour; left empty when the item's geometry is no gdrClipPolygon.
    std::vector<std::vector<double>> contours;

    bool operator==(const ItemState&) const = default;
};

class DrawListTest : public testing::Test {
protected:
    // Areas and lines of every size all around the globe, labelled; lines
    // that pass behind the limb in most views.
    void SetUp() override {
        ASSERT_TRUE(fixture.isValid());
        std::vector<ShapeSource> areas;
        std::vector<ShapeSource> lines;
        std::vector<ShapeSource> places;
        int name = 0;
        // Longitudes -160 to 140 in steps of 25 (13) and latitudes -60 to 60 in steps of 30 (5)
        // give 65 places, each with one area, one line and one point.
        for (int lon = -160; lon < 160; lon += 25) {
            for (int lat = -60; lat <= 60; lat += 30) {
                // The left operand is at least 10, so size runs from 2 to 10 degrees; at lon -160,
                // lat -60 it is 2 + 10 % 9 = 3.
                const double size = 2 + (lon + 170 + lat + 60) % 9;
                const QByteArray text = "N" + QByteArray::number(name++);
                // name was already incremented, so the first area has 7 vertices; every third area
                // also gets a 5-point ring of half the size beside it.
                std::vector<ShapeSource::Ring> parts{ring(lon, lat, size, 6 + name % 40)};
                if (name % 3 == 0)
                    parts.push_back(ring(lon + size * 1.5, lat, size / 2, 5));
                areas.push_back({parts, {text}});
                ShapeSource::Ring line;
                for (int i = 0; i <= 30 + name % 50; ++i)
                    line.emplace_back(std::min(lon + i * 0.9, 179.0), lat + 8 * std::sin(i * 0.3));
                lines.push_back({{line}, {text}});
                places.push_back({{{{lon + 3.0, lat + 2.0}}}, {"P" + text}});
            }
        }
        ASSERT_TRUE(writeShapefile(fixture, u"land"_s, SHPT_POLYGON, {"NAME"}, areas));
        ASSERT_TRUE(writeShapefile(fixture, u"fluss"_s, SHPT_ARC, {"NAME"}, lines));
        ASSERT_TRUE(writeShapefile(fixture, u"orte"_s, SHPT_POINT, {"NAME"}, places));
        ASSERT_TRUE(writeSymbolIcon(fixture, 0xFFFF0000u));
        const QByteArray set = "DrawPen\n{\nStyle=0\nWidth=1\nColor\n{\nR=0\nG=0\nB=255\nA=255\n}"
                               "\n}\nFillBrush\n{\nStyle=1\nColor\n{\nR=0\nG=200\nB=0\nA=255\n}"
                               "\n}\nLabelFont\n{\nFaceName=Liberation Sans\nPointSize=9\n"
                               "Weight=50\n}\n";
        // Types 7, 6 and 5 match the polygon, arc and point shapefiles; the point layer also draws
        // the icon that writeSymbolIcon wrote as "sym.png".
        const QByteArray paras = "LabelFieldName=NAME\nDrawParas\n{\n0\n{\n" + set + "}\n}\n";
        const QByteArray symbols = "LabelFieldName=NAME\nDrawParas\n{\n0\n{\n" + set +
                                   "IsIconActive=1\nIcon\n{\nW=16\nH=16\nFile=sym.png\n}\n}\n}\n";
        QString error;
        ASSERT_TRUE(map.compile(shapeGroupBlock(0, "g",
                                                shapeLayerBlock("land", 7, 0, paras) +
                                                    shapeLayerBlock("fluss", 6, 0, paras) +
                                                    shapeLayerBlock("orte", 5, 0, symbols)),
                                &error))
            << error.toStdString();
    }

    struct Frame {
        gdrDatabase db;
        gdrRenderer renderer;
        QImage canvas{500, 400, QImage::Format_RGB32};
    };

    void open(Frame& frame) {
        // Each Frame loads its own database from the compiled description, so two frames share no
        // state.
        ASSERT_TRUE(map.load(frame.db));
        frame.renderer.setDatabase(&frame.db);
        frame.renderer.setGeometry(viewGeometry(500, 400, 40));
    }

    static void draw(Frame& frame, double latitude, double longitude, double zoom) {
        // The renderer's longitude runs from 0 at -180 degrees, so 0 degrees becomes π.
        frame.renderer.setCentre(latitude * kDegree, (longitude + 180) * kDegree);
        frame.renderer.setZoom(zoom);
        // Refilling the canvas keeps pixels of an earlier view out of the comparison.
        frame.canvas.fill(0xFF123456u);
        QPainter painter(&frame.canvas);
        frame.renderer.render(painter, frame.canvas.rect());
    }

    static std::vector<ItemState> drawList(Frame& frame, const char* name) {
        std::vector<ItemState> out;
        gdrLayer* layer = frame.db.groupAt(0)->findLayer(name);
        // A missing layer yields an empty list, which EXPECT_FALSE(fresh.empty()) in the test
        // reports.
        if (!layer)
            return out;
        for (gdrDrawItem* item = layer->firstDrawItem(); item; item = layer->nextDrawItem()) {
            ItemState state;
            state.label = gdrShapeObject::text(*layer, layer->labelField(), item->object);
            state.objectSize = item->objectSize;
            state.flags = item->flags;
            state.labelBox[0] = item->labelX;
            state.labelBox[1] = item->labelY;
            state.labelBox[2] = item->labelWidth;
            state.labelBox[3] = item->labelHeight;
            state.labelAngle = item->labelAngle;
            // Joining with "|" makes a different split between the two lines count as a
            // difference.
            state.labelLines = QByteArray(item->labelLine1.text()) + "|" + item->labelLine2.text();
            if (const auto* polygon = dynamic_cast<const gdrClipPolygon*>(item->geometry.get())) {
                const gdrRect& b = polygon->bounds();
                state.bounds[0] = b.left();
                state.bounds[1] = b.top();
                state.bounds[2] = b.right();
                state.bounds[3] = b.bottom();
                for (int32_t c = 0; c < polygon->contourCount(); ++c) {
                    std::vector<double>& xy = state.contours.emplace_back();
                    for (int32_t v = 0; v < polygon->vertexCount(c); ++v)
                        xy.insert(xy.end(),
                                  {polygon->vertices(c, v)->x, polygon->vertices(c, v)->y});
                }
            }
            out.push_back(std::move(state));
        }
        return out;
    }

    MapFixture fixture;
    NotifierRecorder notifier;
    ShapeMap map{fixture, 1};
};

} // namespace

TEST_F(DrawListTest, AfterMovesTheListsAndPixelsAreThoseOfAFirstFrame) {
    // Views with many and with few objects, before and after one another.
    const struct {
        double latitude, longitude, zoom;
    } views[] = {{0, 0, 1},     {30, 100, 2.5}, {-20, -120, 1}, {50, 10, 4},
                 {0, 170, 1.5}, {-45, 60, 1},   {10, -30, 3}};
    // moved draws all seven views once, then each again, so before each comparison it has drawn
    // every other view; state left by an earlier frame would show.
    Frame moved;
    open(moved);
    for (const auto& view : views)
        draw(moved, view.latitude, view.longitude, view.zoom);
    for (const auto& view : views) {
        draw(moved, view.latitude, view.longitude, view.zoom);
        // first is new for each view, so its frame is its only one.
        Frame first;
        open(first);
        draw(first, view.latitude, view.longitude, view.zoom);
        for (const char* layer : {"land", "fluss", "orte"}) {
            const std::vector<ItemState> fresh = drawList(first, layer);
            EXPECT_FALSE(fresh.empty()) << layer;
            EXPECT_TRUE(drawList(moved, layer) == fresh)
                << layer << " at " << view.latitude << " " << view.longitude;
        }
        // QImage equality compares the pixels of both canvases.
        EXPECT_EQ(moved.canvas, first.canvas) << view.latitude << " " << view.longitude;
    }
}
